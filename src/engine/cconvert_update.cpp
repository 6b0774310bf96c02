// Dictionary update mode: for each record it finds (employees by tab number)
// replaces the record's stored values of the mapped attributes and drops its
// stored references of the mapped foreign-key fields, then writes the values.
#include "engine/cconvert.h"

#include "engine/convertsupport.h"
#include "engine/fieldvalues.h"
#include "engine/procbar.h"
#include "platform/errortext.h"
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

}  // namespace

void cConvert::UpdateDiction(platform::Recordset &rec, const cIObject &iObject, ProcBar &ProcBar)
{
    try {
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

        // Sort the columns: key and name columns are not written, reference
        // columns only cleared, value columns cleared and written again.
        const int nameCol = SourcePosByRole(iObject, prName) - 1;
        QList<int> valueColumns;
        QStringList valueCodes;
        QStringList referenceCodes;
        for (int i = 0; i < rec.fieldCount(); ++i) {
            const qint16 pos = qint16(i + 1);
            if (IsKeyField2(iObject, pos) || i == nameCol)
                continue;
            if (IsFKField(iObject, pos)) {
                referenceCodes << fieldCodeAt(iObject, pos);
            } else {
                valueColumns << i;
                valueCodes << fieldCodeAt(iObject, pos);
            }
        }
        const int codeCol = SourcePosByRole(iObject, prCode) - 1;

        // The stored values and references of a record are replaced only when
        // the record is rewritten (below); records no row reaches keep theirs,
        // and without employee mode no record is found, so nothing is deleted.
        protocolLine(QStringLiteral("Очистка полей"));

        const qint32 ownOrganisation = OurDepartment();
        protocolLine(QStringLiteral("Обновление записей в приемнике"));

        for (qint32 row = 1; !rec.eof(); ++row) {
            qint32 link = 0;
            if (employeeMode) {
                const QString tabNumber = engine::columnText(rec, tnCol);
                link = FindEmpl(0, tabNumber, ownOrganisation);
                protocolLine(link < 1 ? QStringLiteral("!!! Сотр. не найден")
                                      : QStringLiteral(" OK! "));
            } else {
                const QString code =
                    codeCol >= 0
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
                protocolLine(QStringLiteral("Запись № ") + QString::number(row));
                protocolLine(QStringLiteral(" * Поиск LINK записи в DICTION + DICTION_APP [") + code
                             + QStringLiteral("], [") + extraKeys + QLatin1Char(']'));
                protocolLine(QStringLiteral(" * Обновление в DICTION_APP:"));
            }

            if (link > 0) {
                if (!valueCodes.isEmpty())
                    deleteRecordFields(strConvSQL, QStringLiteral("DICTION_APP"),
                                       QStringLiteral("LINK_UP"), link, valueCodes);
                if (!referenceCodes.isEmpty())
                    deleteRecordFields(strConvSQL, QStringLiteral("DICTION_REF"),
                                       QStringLiteral("LINK_PRIMARY"), link, referenceCodes);
                for (int i : valueColumns) {
                    const QVariant value = engine::columnValue(rec, i);
                    protocolLine(QStringLiteral(" *      ") + QString::number(link)
                                 + QStringLiteral(" - ") + engine::shownText(value));
                    platform::Command &cmd = engine::onDestination(cmdInsertToDictionApp());
                    cmd.setValue(QStringLiteral("LINK_UP"), link);
                    cmd.setValue(QStringLiteral("OBJECT"),
                                 PropCodeBy(iObject, pcSourceFPos, qint16(i + 1)));
                    cmd.setValue(QStringLiteral("VALUE"), platform::isNullValue(value)
                                                              ? QVariant(QString())
                                                              : value);
                    cmd.execute();
                    protocolLine(QStringLiteral(" OK! "));
                }
            }

            ProcBar.setValue(ProcBar.value() + 1);
            rec.moveNext();
            engine::letEventsRun();
        }
        protocolLine(QStringLiteral(" OK! "));
    } catch (const std::exception &error) {
        engine::passLostConnection(error);
        protocolLine(QStringLiteral("Сбой при обновлении DICTION_APP.") + platform::errorText(error));
    }
}
