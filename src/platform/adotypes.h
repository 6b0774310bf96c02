// Names of the ADO data types ("adInteger", "adVarChar", ...): the type names
// that source columns carry in a schema and that the object checks compare.
#pragma once

#include <QString>

namespace platform {

// The name of an ADO data-type number; empty text for a number without a name.
QString adoTypeName(int type);

}  // namespace platform
