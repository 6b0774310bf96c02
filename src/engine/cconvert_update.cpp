// Dictionary update mode: for each record it finds (employees by tab number)
// replaces the record's stored values of the mapped attributes and drops its
// stored references of the mapped foreign-key fields, then writes the values.
#include "engine/cconvert.h"

#include "engine/convertsupport.h"
#include "engine/fieldvalues.h"
#include "engine/keytally.h"
#include "engine/procbar.h"
#include "engine/routinesteps.h"
#include "platform/variantvalue.h"

#include <QStringList>

using engine::protocolLine;

namespace {

// Code of the field at SELECT column pos, blanks removed; empty when no field is there.
QString fieldCodeAt(const cIObject &obj, qint16 pos)
{
    const qint16 index = PropIndexBySourcePos(obj, pos);
    return index == 0 ? QString()
                      : engine::blanksTrimmed(obj.ObjectProperty(index, pcCode).toString());
}

// Deletes the rows of table that belong to the record link (its column
// recordColumn) and whose OBJECT is a field row coded as one of codes.
int deleteRecordFields(QString &buffer, const QString &table, const QString &recordColumn,
                       qint32 link, const QStringList &codes)
{
    QStringList marks;
    QVariantList params{link};
    for (const QString &code : codes) {
        marks << QStringLiteral("?");
        params << code;
    }
    buffer = QStringLiteral("DELETE FROM %1 WHERE %2 = ? AND OBJECT IN "
                            "(SELECT LINK FROM S_OBJECTS WHERE CODE IN (%3))")
                 .arg(table, recordColumn, marks.join(QStringLiteral(", ")));
    return engine::destination().execute(buffer, params);
}

// The row's employee (employee mode): the record found by its tab number.
qint32 employeeLink(cConvert &convert, const platform::Recordset &rec, int tnCol,
                    qint32 ownOrganisation)
{
    const QString tabNumber = engine::columnText(rec, tnCol);
    const qint32 link = convert.FindEmpl(0, tabNumber, ownOrganisation);
    protocolLine(convert.run(),
                 link < 1 ? QStringLiteral("!!! Сотр. не найден") : QStringLiteral(" OK! "));
    // A row whose employee is not found updates nothing: it is refused.
    if (link < 1)
        engine::noteRowFailure(convert.run());
    return link;
}

// Without employee mode the row's keys are only shown: no record is found, so
// the row writes nothing and counts as refused.
void showDictionKeys(engine::RunContext &run, const platform::Recordset &rec,
                     const cIObject &iObject, int codeCol, qint32 row)
{
    const QString code = codeCol >= 0
        ? engine::blanksTrimmed(engine::columnText(rec, codeCol))
        : QString();
    QString extraKeys;
    for (qint16 f = 1; f <= iObject.PropertyCount(); ++f) {
        if (iObject.ObjectProperty(f, pcPriznak).toInt() != prPK)
            continue;
        const int col = iObject.ObjectProperty(f, pcSourceFPos).toInt() - 1;
        if (col < 0 || col >= rec.fieldCount())
            continue;
        const QString value = engine::blanksTrimmed(engine::shownText(rec.value(col)));
        if (value.isEmpty())
            continue;
        extraKeys += QLatin1Char('\'') + iObject.ObjectProperty(f, pcCode).toString()
            + QStringLiteral("'|'") + value + QStringLiteral("'*");
    }
    protocolLine(run, QStringLiteral("Запись № ") + QString::number(row));
    protocolLine(run, QStringLiteral(" * Поиск LINK записи в DICTION + DICTION_APP [") + code
                      + QStringLiteral("], [") + extraKeys + QLatin1Char(']'));
    protocolLine(run, QStringLiteral(" * Обновление в DICTION_APP:"));
}

// The columns of an update: key and name columns are not written, reference
// columns only cleared, value columns cleared and written again.
struct UpdateColumns {
    QList<int> valueColumns;
    QStringList valueCodes;
    QStringList referenceCodes;
};

UpdateColumns sortColumns(const platform::Recordset &rec, const cIObject &iObject)
{
    UpdateColumns columns;
    const int nameCol = SourcePosByRole(iObject, prName) - 1;
    for (int i = 0; i < rec.fieldCount(); ++i) {
        const qint16 pos = qint16(i + 1);
        if (IsKeyField2(iObject, pos) || i == nameCol)
            continue;
        if (IsFKField(iObject, pos)) {
            columns.referenceCodes << fieldCodeAt(iObject, pos);
        } else {
            columns.valueColumns << i;
            columns.valueCodes << fieldCodeAt(iObject, pos);
        }
    }
    return columns;
}

// Replaces the stored values and references of the record link with the row's.
void rewriteRecord(cConvert &convert, const platform::Recordset &rec, const cIObject &iObject,
                   const UpdateColumns &columns, qint32 link)
{
    // Each statement done stays with the row, so a later failure leaves it
    // written in part. Whether the rewrite was committed cannot be read back:
    // the record is named.
    engine::witnessWork(convert.run(), {QString(), {}, false,
                                        QStringLiteral("запись DICTION с LINK = ")
                                            + QString::number(link)});
    if (!columns.valueCodes.isEmpty()) {
        deleteRecordFields(convert.strConvSQL, QStringLiteral("DICTION_APP"),
                           QStringLiteral("LINK_UP"), link, columns.valueCodes);
        engine::noteRowWrite(convert.run());
    }
    if (!columns.referenceCodes.isEmpty()) {
        deleteRecordFields(convert.strConvSQL, QStringLiteral("DICTION_REF"),
                           QStringLiteral("LINK_PRIMARY"), link, columns.referenceCodes);
        engine::noteRowWrite(convert.run());
    }
    for (int i : columns.valueColumns) {
        const QVariant value = engine::columnValue(rec, i);
        protocolLine(convert.run(), QStringLiteral(" *      ") + QString::number(link)
                                        + QStringLiteral(" - ") + engine::shownText(value));
        platform::Command &cmd = engine::onDestination(convert.cmdInsertToDictionApp());
        cmd.setValue(QStringLiteral("LINK_UP"), link);
        cmd.setValue(QStringLiteral("OBJECT"), PropCodeBy(iObject, pcSourceFPos, qint16(i + 1)));
        cmd.setValue(QStringLiteral("VALUE"),
                     platform::isNullValue(value) ? QVariant(QString()) : value);
        cmd.execute();
        engine::noteRowWrite(convert.run());
        protocolLine(convert.run(), QStringLiteral(" OK! "));
    }
}

}  // namespace

void cConvert::UpdateDiction(platform::Recordset &rec, const cIObject &iObject, ProcBar &ProcBar)
{
    const RunForCall handed(*this);
    // The first failure ends the routine.
    engine::KeyTally keys(rec.recordCount());
    engine::attemptStep(run(),
        [&] {
            engine::StartProcBar(ProcBar, rec);
            const bool employeeMode = iObject.Options(4);
            int tnCol = -1;
            if (employeeMode) {
                tnCol = SourcePosByFieldName(iObject, QStringLiteral("tn")) - 1;
                if (tnCol < 0)
                    tnCol = SourcePosByFieldName(iObject, QStringLiteral("tab")) - 1;
                if (tnCol < 0)
                    return;
            }
            const UpdateColumns columns = sortColumns(rec, iObject);
            const int codeCol = SourcePosByRole(iObject, prCode) - 1;
            // The stored values and references of a record are replaced only when
            // the record is rewritten (below); records no row reaches keep theirs,
            // and without employee mode no record is found, so nothing is deleted.
            protocolLine(run(), QStringLiteral("Очистка полей"));
            const qint32 ownOrganisation = OurDepartment();
            protocolLine(run(), QStringLiteral("Обновление записей в приемнике"));
            // The column a row's record is known by: the tab number or the code.
            const int keyCol = employeeMode ? tnCol : codeCol;
            for (qint32 row = 1; !rec.eof(); ++row) {
                if (keyCol >= 0 && !platform::isNullValue(engine::columnValue(rec, keyCol)))
                    keys.add(row, engine::blanksTrimmed(engine::columnText(rec, keyCol)));
                qint32 link = 0;
                if (employeeMode)
                    link = employeeLink(*this, rec, tnCol, ownOrganisation);
                else
                    showDictionKeys(run(), rec, iObject, codeCol, row);
                if (link > 0)
                    rewriteRecord(*this, rec, iObject, columns, link);
                engine::finishRow(run(), ProcBar, rec);
            }
            protocolLine(run(), QStringLiteral(" OK! "));
        },
        engine::logFailure(run(), QStringLiteral("Сбой при обновлении DICTION_APP.")));
    // Blank and repeated keys: rows that find no record or the same one again.
    if (const QString line = keys.line(); !line.isEmpty())
        protocolLine(run(), line);
}
