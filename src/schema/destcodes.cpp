// The LINK travels as a parameter. Other destination kinds keep their codes:
// their item LINK is no S_OBJECTS LINK.
#include "schema/destcodes.h"

#include "platform/apperror.h"
#include "platform/connection.h"
#include "platform/errortext.h"
#include "platform/prompt.h"
#include "platform/recordset.h"
#include "schema/ciobject.h"
#include "schema/decl.h"
#include "schema/destkind.h"

#include <optional>

namespace {

const QString kCodeByLink = QStringLiteral("SELECT * FROM S_OBJECTS WHERE LINK = ?");

// CODE of the S_OBJECTS row with this LINK; nothing when there is no row or it is Null.
std::optional<QString> codeOfLink(platform::Connection &cnn, qint32 link)
{
    // strSQL keeps the text with its placeholder, not the LINK; each look-up overwrites it.
    state::schema().strSQL = kCodeByLink;
    std::unique_ptr<platform::Recordset> rs = cnn.openRecordset(kCodeByLink, {link});
    std::optional<QString> code;
    if (!rs->eof()) {
        const QVariant value = rs->value(QStringLiteral("CODE"));
        if (!platform::isNullValue(value))
            code = value.toString();
    }
    rs->close();
    return code;
}

}  // namespace

bool RefreshDestCodes()
{
    try {
        const SchemaState &schema = state::schema();
        // This copy of the pointer keeps the connection alive for the whole loop, even if the
        // shared state lets go of it.
        const std::shared_ptr<platform::Connection> cnn = state::connections().cnnDest;
        // Starts at 1 because element 0 is empty, and object(0) would throw.
        for (qint16 i = 1; i <= schema.nIObjectCount; ++i) {
            cIObject &obj = schema.object(i);
            if (!isDictionaryKind(destKind(obj)))
                continue;
            // Checked only once a dictionary object is met, so a schema without any returns true
            // even when nothing is connected.
            if (!cnn || !cnn->isOpen())
                throw platform::AppError(platform::Error::ConnectionClosed,
                                         QStringLiteral("Connection"));
            // An empty result skips the assignment, which is what keeps the old code. The field
            // loop below does the same, with one query for each field.
            if (const auto code = codeOfLink(*cnn, obj.DestProperty(pcDestLink).toInt()))
                obj.setDestProperty(pcDestCode, *code);
            for (qint16 j = 1; j <= obj.PropertyCount(); ++j) {
                if (const auto code = codeOfLink(*cnn, obj.field(j).LINK))
                    obj.fieldRef(j).CODE = *code;
            }
        }
        return true;
    } catch (const std::exception &error) {
        platform::MsgBox(QStringLiteral("Сбой при обновлении кодов из приемника.\n")
                         + platform::errorText(error));
        return false;
    }
}
