// RefreshDestCodes: re-reads from the destination's S_OBJECTS the item code of
// every dictionary object and the code of each of its destination fields, by
// their LINKs. A LINK without a row, or a row whose CODE is Null, keeps the
// old code. Neither the changed flag nor the main window is touched.
#pragma once

// False when the destination could not be read: a message was shown, the codes
// read until then are kept.
bool RefreshDestCodes();
