/*
 * Maps an ADO data-type number to its constant's name through one switch and keeps no state. The
 * texts equal the constants' spellings character for character, so code that stores or compares
 * them depends on them staying unchanged.
 */
#include "platform/adotypes.h"

#include "platform/recordset.h"

namespace platform {

// The parameter is a plain int, so a number that is no ADO type may be passed as well; it gets
// empty text instead of an error.
QString adoTypeName(int type)
{
    switch (type) {
    case adEmpty: return QStringLiteral("adEmpty");
    case adSmallInt: return QStringLiteral("adSmallInt");
    case adInteger: return QStringLiteral("adInteger");
    case adSingle: return QStringLiteral("adSingle");
    case adDouble: return QStringLiteral("adDouble");
    case adCurrency: return QStringLiteral("adCurrency");
    case adDate: return QStringLiteral("adDate");
    case adBSTR: return QStringLiteral("adBSTR");
    case adIDispatch: return QStringLiteral("adIDispatch");
    case adError: return QStringLiteral("adError");
    case adBoolean: return QStringLiteral("adBoolean");
    case adVariant: return QStringLiteral("adVariant");
    case adIUnknown: return QStringLiteral("adIUnknown");
    case adDecimal: return QStringLiteral("adDecimal");
    case adTinyInt: return QStringLiteral("adTinyInt");
    case adUnsignedTinyInt: return QStringLiteral("adUnsignedTinyInt");
    case adUnsignedSmallInt: return QStringLiteral("adUnsignedSmallInt");
    case adUnsignedInt: return QStringLiteral("adUnsignedInt");
    case adBigInt: return QStringLiteral("adBigInt");
    case adUnsignedBigInt: return QStringLiteral("adUnsignedBigInt");
    case adGUID: return QStringLiteral("adGUID");
    case adBinary: return QStringLiteral("adBinary");
    case adChar: return QStringLiteral("adChar");
    case adWChar: return QStringLiteral("adWChar");
    case adNumeric: return QStringLiteral("adNumeric");
    case adUserDefined: return QStringLiteral("adUserDefined");
    case adDBDate: return QStringLiteral("adDBDate");
    case adDBTime: return QStringLiteral("adDBTime");
    case adDBTimeStamp: return QStringLiteral("adDBTimeStamp");
    case adVarChar: return QStringLiteral("adVarChar");
    case adLongVarChar: return QStringLiteral("adLongVarChar");
    case adVarWChar: return QStringLiteral("adVarWChar");
    case adLongVarWChar: return QStringLiteral("adLongVarWChar");
    case adVarBinary: return QStringLiteral("adVarBinary");
    case adLongVarBinary: return QStringLiteral("adLongVarBinary");
    // Matches the bare constant alone: the switch compares whole numbers, so adArray combined with
    // an element type, such as adArray | adInteger, falls to the default.
    case adArray: return QStringLiteral("adArray");
    // A null QString, for which isEmpty() holds too; adEmpty differs, as it has a name and gives
    // the text adEmpty.
    default: return QString();
    }
}

}  // namespace platform
