// The statement that describes an item's fields is chosen by the destination
// kind; the item code travels as a parameter. The binding is made on a copy of
// the object, which replaces it only when every step succeeded.
#include "schema/destitem.h"

#include "platform/apperror.h"
#include "platform/connection.h"
#include "platform/prompt.h"
#include "platform/recordset.h"
#include "schema/ciobject.h"
#include "schema/decl.h"
#include "schema/destkind.h"

#include <memory>

namespace {

// Fields of a dictionary: its own edit fields and the common ones of DICTIONARY_NA02_DEPRE.
const QString kDictionaryFields = QStringLiteral(
    "SELECT * FROM S_OBJECTS WHERE LINK_SELF IN "
    "(SELECT LINK FROM S_OBJECTS WHERE CODE = ?) "
    "AND LINK_CLASS IN (SELECT LINK FROM S_OBJECTS WHERE CODE = 'EDIT_FIELD_CLASS') "
    "UNION "
    "SELECT * FROM S_OBJECTS WHERE LINK_SELF IN "
    "(SELECT LINK FROM S_OBJECTS WHERE CODE = 'DICTIONARY_NA02_DEPRE') "
    "AND LINK_CLASS IN (SELECT LINK FROM S_OBJECTS WHERE CODE = 'EDIT_FIELD_CLASS')");

const QString kFaceMapFields = QStringLiteral(
    "SELECT * FROM OBJECT_VAR WHERE LINK_SELF IN "
    "(SELECT LINK FROM OBJECT_VAR WHERE CODE = ?)");
const QString kFaceMapNoGrid = QStringLiteral(
    " AND OBJECT <> (SELECT LINK FROM S_OBJECTS WHERE CODE = 'FIELD_AGRID')");
const QString kFaceMapOrder = QStringLiteral(" ORDER BY ORDERS");

// One row per column of a user table, in column order.
const QString kTableColumns = QStringLiteral(
    "SELECT c.name AS NAME, 0 AS LINK, c.name AS CODE "
    "FROM syscolumns c INNER JOIN sysobjects o ON c.id = o.id "
    "WHERE o.type = 'U' AND o.name = ? ORDER BY c.colorder");

// Opens the rows that describe the item's fields; kinds whose fields are all
// fixed get no rows.
std::unique_ptr<platform::Recordset> describingRows(const QString &code, qint32 link,
                                                    const QString &kind)
{
    QString sql;
    const DestKind destination = destKind(kind);
    if (isDictionaryKind(destination)) {
        sql = kDictionaryFields;
    } else if (destination == DestKind::FaceMap) {
        sql = kFaceMapFields + (link != 2 ? kFaceMapNoGrid : QString()) + kFaceMapOrder;
    } else if (destination == DestKind::PayrollTables || destination == DestKind::SqlTables
               || destination == DestKind::Orders) {
        sql = kTableColumns;
    } else {
        using Column = platform::MemoryRecordset::Column;
        return std::make_unique<platform::MemoryRecordset>(
            QVector<Column>{{QStringLiteral("NAME"), platform::adVarChar},
                            {QStringLiteral("LINK"), platform::adInteger},
                            {QStringLiteral("CODE"), platform::adVarChar}},
            QVector<QVector<QVariant>>());
    }

    const std::shared_ptr<platform::Connection> cnn = state::connections().cnnDest;
    if (!cnn || !cnn->isOpen())
        throw platform::AppError(platform::Error::ConnectionClosed, QStringLiteral("Connection"));
    return cnn->openRecordset(sql, {code});
}

}  // namespace

void SetDestItem(cIObject &obj, const QString &code, qint32 link, const QString &name,
                 const QString &kind)
{
    try {
        std::unique_ptr<platform::Recordset> rows = describingRows(code, link, kind);
        cIObject bound = obj;
        bound.setDestProperty(pcDestLink, link);
        bound.setDestProperty(pcDestGroup, kind);
        bound.setDestProperty(pcDestName, name);
        bound.setDestProperty(pcDestCode, code);
        bound.setPropSource(*rows);
        rows->close();
        obj = std::move(bound);
    } catch (const platform::AppError &error) {
        platform::MsgBox(QStringLiteral("Сбой при определении свойств объекта Телнира.\n")
                         + error.description());
    }
}
