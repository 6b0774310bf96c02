// Payroll tables: the table named by the object's item code gets one row per
// source row, each source column going to the column named by its field's code;
// the employee, payment-type and income-type foreign keys become LINKs.
#include "engine/cconvert.h"

#include "engine/convertsupport.h"
#include "engine/enginestate.h"
#include "engine/fieldvalues.h"
#include "engine/linklookups.h"
#include "engine/procbar.h"
#include "engine/routinesteps.h"
#include "platform/odbcconnection.h"
#include "platform/tableappender.h"
#include "schema/decl.h"

using engine::protocolLine;

namespace {

const QString kPayFailure = QStringLiteral("Сбой при добавлении в PAY.");

}  // namespace

void cConvert::ConvertToZTax(platform::Recordset &rec, const cIObject &iObject, ProcBar &ProcBar)
{
    const RunForCall handed(*this);
    // Runs one step of the routine; a failure is logged and the routine goes on.
    const engine::StepTrap payStep(run(), engine::logFailure(run(), kPayFailure));
    engine::StartProcBar(ProcBar, rec);
    const QString table = iObject.DestProperty(pcDestCode).toString();

    if (iObject.Mode() == ObjectMode::ClearThenAdd) {
        engine::clearObject(run(), [&](engine::Clearing &clearing) {
            protocolLine(run(), QStringLiteral("Очистка приемника ") + table);
            platform::Connection &cnn = engine::destination();
            protocolLine(run(), engine::deletedLine(clearing.run(
                QStringLiteral("удалении из ") + table,
                QStringLiteral("DELETE FROM ") + platform::dialectOf(&cnn).quoteIdentifier(table))));
        });
    }

    platform::TableAppender target;
    payStep([&] { target.open(state::connections().cnnDest, table); });

    qint32 row = 1;
    while (!rec.eof()) {
        protocolLine(run(), QStringLiteral("Запись № ") + QString::number(row));
        payStep([&] { target.addNew(); });
        for (int i = 0; i < rec.fieldCount(); ++i) {
            const QString code = engine::blanksTrimmed(PropCodeBy(iObject, pcSourceFPos, i + 1));
            payStep([&] {
                const QVariant value = rec.value(i);
                const QString column = rec.field(i).name;
                if (!IsFKField(iObject, qint16(i + 1))) {
                    target.setField(code, value, column);
                    return;
                }
                qint32 link = 0;
                const auto text = [&] {
                    return platform::columnNamed(column, [&] { return engine::valueText(value); });
                };
                if (code == QLatin1String("LINK_EMPL")) {
                    const qint32 ownOrg = OurDepartment();
                    link = FindEmpl(0, engine::trailingBlanksTrimmed(text()), ownOrg);
                } else if (code == QLatin1String("LINK_PAYS")) {
                    link = FindOperationLink(run(), text());
                } else if (code == QLatin1String("LINK_INC")) {
                    link = GetFromDICTION(text(),
                                          QStringLiteral("DICTIONARY_TYP_INCOMS"),
                                          QStringLiteral("COLUMN_CODE_T_INC"));
                } else {
                    // No look-up serves this code: the column is left unset.
                    throw platform::AppError(
                        platform::Error::InvalidArgument, QStringLiteral("ConvertToZTax"),
                        QStringLiteral("Нет поиска ссылки для поля ") + code);
                }
                // A value that names nothing the destination holds: the row
                // is written with the look-up's value for nothing found.
                if (link < 1 && !engine::blanksTrimmed(text()).isEmpty())
                    engine::noteReferenceNotFound(run());
                else if (link >= 1)
                    engine::noteReferenceFound(run());
                target.setField(code, link);
            });
        }
        if (payStep([&] { target.update(); }))
            engine::noteRowWrite(run());
        ++row;
        engine::finishRow(run(), ProcBar, rec);
    }
    target.close();
}
