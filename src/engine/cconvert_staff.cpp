// Staff schedule: every source row is one cell of the staff schedule, handed
// unchanged to os_InsertToStaff; clearing mode empties STAFF_HEAD first.
#include "engine/cconvert.h"

#include "engine/convertsupport.h"
#include "engine/fieldvalues.h"
#include "engine/procbar.h"
#include "engine/routinesteps.h"
#include "platform/variantvalue.h"

using engine::protocolLine;

namespace {

// The input parameters of os_InsertToStaff, each filled from the column mapped to
// the destination code of the same name.
const char *const kStaffCodes[] = {"SUBDIV", "SUBDIVNAME", "POST", "POSTNAME", "OKLAD",
                                   "ETS", "NUM_STAKE", "DATE_BEGIN", "DATE_END"};

// One row through os_InsertToStaff, every parameter from the column mapped to
// its code; RES 0 is success, any other value the failed step.
void addStaffRow(engine::RunContext &run, platform::Command &cmd, const platform::Recordset &rec,
                 const cIObject &iObject)
{
    engine::onDestination(cmd);
    QStringList shown;
    for (const char *code : kStaffCodes) {
        const QString name = QString::fromLatin1(code);
        const int column = engine::mappedColumn(iObject, name, QStringLiteral("ConvertToStaff"));
        const QVariant value = engine::columnValue(rec, column);
        cmd.setValue(name, value, engine::columnField(rec, column).name);
        if (name == QLatin1String("SUBDIV") || name == QLatin1String("POST"))
            shown << engine::blanksTrimmed(engine::shownText(value));
    }
    cmd.execute();
    const qint16 res = platform::toInt16(cmd.value(QStringLiteral("RES")));
    if (res == 0) {
        engine::noteRowWrite(run);
        // The procedure answers no key of the cell: what to look for is named.
        engine::witnessWork(run, {QString(), {}, false,
                                  QStringLiteral("строку STAFF_HEAD подразделения '")
                                      + shown.value(0) + QStringLiteral("', должности '")
                                      + shown.value(1) + QLatin1Char('\'')});
        protocolLine(run, QStringLiteral(" OK! "));
    } else {
        // The procedure refused the cell.
        protocolLine(run, QStringLiteral("Сбой на шаге ") + QString::number(res));
        engine::noteRowFailure(run);
    }
}

}  // namespace

void cConvert::ConvertToStaff(platform::Recordset &rec, const cIObject &iObject,
                              ProcBar &ProcBar)
{
    const RunForCall handed(*this);
    // The first failure ends the routine.
    engine::attemptStep(run(),
        [&] {
            engine::StartProcBar(ProcBar, rec);
            if (iObject.Mode() == ObjectMode::ClearThenAdd) {
                engine::clearObject(run(), [&](engine::Clearing &clearing) {
                    protocolLine(run(), QStringLiteral("Очистка таблицы STAFF_HEAD"));
                    protocolLine(run(), engine::deletedLine(
                               clearing.run(QStringLiteral("удалении из STAFF_HEAD"),
                                     QStringLiteral("DELETE FROM STAFF_HEAD"))));
                });
            }
            protocolLine(run(), QStringLiteral("Добавление записей в STAFF"));
            for (qint32 row = 1; !rec.eof(); ++row) {
                protocolLine(run(), QString(66, QLatin1Char('-')));
                protocolLine(run(), QStringLiteral("Запись № ") + QString::number(row));
                addStaffRow(run(), cmdInsertToStaff(), rec, iObject);
                engine::finishRow(run(), ProcBar, rec);
            }
        },
        engine::logAndShowFailure(run(), QStringLiteral("Сбой при добавлении в STAFF."),
                                  QStringLiteral("Добавление в STAFF")));
}
