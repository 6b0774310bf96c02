// Account balances: one SALDO row per source row through os_AddSaldo, for
// objects of the sub-kind "Аналитические остатки".
#include "engine/cconvert.h"

#include "engine/convertsupport.h"
#include "engine/procbar.h"
#include "engine/routinesteps.h"
#include "platform/variantvalue.h"
#include "schema/ciobject.h"

using engine::protocolLine;

// Each source row's values are gathered under the filled flag and sent to the procedure, whose RES
// decides how the row is counted. For an object with another destination code the rows are only
// read, logged and finished.
void cConvert::ConvertToSaldo(platform::Recordset &rec, const cIObject &iObject, ProcBar &ProcBar)
{
    const RunForCall handed(*this);
    // Failures go to askFailure here, not to the plain logging used for postings.
    const engine::StepTrap step(run(),
                                engine::askFailure(run(),
                                                   QStringLiteral("Сбой при добавлении в SALDO."),
                                                   QStringLiteral("Добавление в SALDO")));

    // RoutineEnded is the way out of the whole routine: raised anywhere inside, it skips the
    // remaining rows, and the method returns normally.
    try {
        step([&] { engine::StartProcBar(ProcBar, rec); });
        // The flag is 1 only when the description is exactly "DOS". It is worked out once and sent
        // with each balance.
        const int dos = iObject.Description() == QStringLiteral("DOS") ? 1 : 0;
        if (iObject.Mode() == ObjectMode::ClearThenAdd) {
            engine::clearObject(run(),
                [&](engine::Clearing &clearing) {
                    protocolLine(run(), QStringLiteral("Очистка приемника (SALDO)"));
                    // The DELETE has no condition, so the whole table is emptied, once, before any
                    // row is added.
                    protocolLine(run(), engine::deletedLine(clearing.run(
                        QStringLiteral("удалении из SALDO"), QStringLiteral("DELETE FROM SALDO"))));
                },
                QStringLiteral("Добавление в SALDO"));
        }

        const bool analytic =
            iObject.DestProperty(pcDestCode).toString() == QStringLiteral("Аналитические остатки");
        for (qint32 row = 1; !rec.eof(); ++row) {
            protocolLine(run(), QStringLiteral("Запись № ") + QString::number(row), true);
            QString sbs;
            QString restDate;
            // Both texts are read even if the first fails, since &= does not short-circuit. The
            // date is taken from the field MON and passed on as text.
            bool filled = step([&] { sbs = engine::codeText(rec, iObject, QStringLiteral("SBS")); });
            filled &= step([&] { restDate = engine::codeText(rec, iObject, QStringLiteral("MON")); });
            if (analytic) {
                protocolLine(run(),
                             QStringLiteral("Добавляем аналит. остаток для субсчета: ") + sbs,
                             true);
                platform::Command &cmd = engine::onDestination(cmdAddSaldo());
                // The command is shared by all rows; clearing it keeps a value of the previous row
                // from being sent with this one.
                filled &= step([&] { engine::clearInputs(cmd); });
                // A row whose values could not all be read is not written.
                if (filled) {
                    cmd.setValue(QStringLiteral("SBS"), sbs,
                                 engine::codeColumnName(rec, iObject, QStringLiteral("SBS")));
                    cmd.setValue(QStringLiteral("RESTDATE"), restDate,
                                 engine::codeColumnName(rec, iObject, QStringLiteral("MON")));
                }
                // Here the parameter and the field have the same name. Each sum has its own step,
                // so one unreadable value is reported alone, yet it still keeps the row from being
                // written.
                for (const char *code : {"SUM_D", "SUM_K", "KOL"}) {
                    filled &= step([&] {
                        cmd.setValue(QLatin1String(code),
                                     engine::codeValue(rec, iObject, QLatin1String(code)),
                                     engine::codeColumnName(rec, iObject, QLatin1String(code)));
                    });
                }
                if (filled)
                    cmd.setValue(QStringLiteral("DOS"), dos);
                // The answer is read only after a successful call, so a failed one is not judged
                // by RES.
                if (filled && step([&] { cmd.execute(); }))
                    step([&] {
                        // RES carries both outcome and link: -1 means the sub-account was not
                        // found, 0 that nothing was added, and another value is the new balance's
                        // LINK. With 512 the row is counted as written and 512 goes into its
                        // witness; with -1 it is counted as failed.
                        const qint32 res = platform::toInt32(cmd.value(QStringLiteral("RES")));
                        protocolLine(
                            run(), res == -1  ? QStringLiteral("!!!Не добавлено. Не найден субсчет")
                                   : res == 0 ? QStringLiteral("!!!Не добавлено.")
                                              : QStringLiteral(" OK! "));
                        // The procedure refused the balance.
                        if (res == -1 || res == 0)
                            engine::noteRowFailure(run());
                        else {
                            engine::noteRowWrite(run());
                            // The procedure answers the LINK of the balance it added.
                            engine::witnessWork(run(), engine::linkWitness(QStringLiteral("SALDO"),
                                                                           QStringLiteral("SALDO"),
                                                                           res));
                        }
                    });
            }
            // This stands outside the analytic branch, so skipped and refused rows also move the
            // loop on.
            engine::finishRow(run(), ProcBar, rec);
        }
    } catch (const engine::RoutineEnded &) {
    }
}
