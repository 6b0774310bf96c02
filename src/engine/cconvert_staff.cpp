// Staff schedule: every source row is one cell of the staff schedule, handed
// unchanged to os_InsertToStaff; clearing mode empties STAFF_HEAD first.
#include "engine/cconvert.h"

#include "engine/convertsupport.h"
#include "engine/fieldvalues.h"
#include "engine/procbar.h"
#include "platform/errortext.h"
#include "platform/prompt.h"
#include "platform/variantvalue.h"

using engine::protocolLine;

namespace {

const QString kStaffFailure = QStringLiteral("Сбой при добавлении в STAFF.");

// The input parameters of os_InsertToStaff, each filled from the column mapped to
// the destination code of the same name.
const char *const kStaffCodes[] = {"SUBDIV", "SUBDIVNAME", "POST", "POSTNAME", "OKLAD",
                                   "ETS", "NUM_STAKE", "DATE_BEGIN", "DATE_END"};

// The value of the column mapped to the destination code; a code that no mapping
// carries is a failure.
QVariant mappedValue(const platform::Recordset &rec, const cIObject &iObject, const QString &code)
{
    const qint16 pos = SourcePosByCode(iObject, code);
    if (pos < 1)
        throw platform::AppError(platform::Error::Subscript, QStringLiteral("ConvertToStaff"),
                                 QStringLiteral("Нет поля источника для поля ") + code);
    return engine::columnValue(rec, pos - 1);
}

}  // namespace

void cConvert::ConvertToStaff(platform::Recordset &rec, const cIObject &iObject,
                              ProcBar &ProcBar)
{
    try {
        engine::StartProcBar(ProcBar, rec);
        if (iObject.CMode() == 0) {
            protocolLine(QStringLiteral("Очистка таблицы STAFF_HEAD"));
            strConvSQL = QStringLiteral("DELETE FROM STAFF_HEAD");
            const int count = engine::destination().execute(strConvSQL);
            protocolLine(QStringLiteral(" OK! (") + QString::number(count)
                         + QStringLiteral(" зап. удалено)"));
        }
        protocolLine(QStringLiteral("Добавление записей в STAFF"));

        platform::Command &cmd = cmdInsertToStaff();
        qint32 row = 1;
        while (!rec.eof()) {
            protocolLine(QString(66, QLatin1Char('-')));
            protocolLine(QStringLiteral("Запись № ") + QString::number(row));
            engine::onDestination(cmd);
            for (const char *code : kStaffCodes) {
                const QString name = QString::fromLatin1(code);
                const QVariant value = mappedValue(rec, iObject, name);
                const qint16 pos = SourcePosByCode(iObject, name);
                cmd.setValue(name, value, engine::columnField(rec, pos - 1).name);
            }
            cmd.execute();
            const qint16 res = platform::toInt16(cmd.value(QStringLiteral("RES")));
            if (res == 0)
                protocolLine(QStringLiteral(" OK! "));
            else
                protocolLine(QStringLiteral("Сбой на шаге ") + QString::number(res));
            ProcBar.setValue(ProcBar.value() + 1);
            ++row;
            rec.moveNext();
            engine::letEventsRun();
        }
    } catch (const std::exception &error) {
        engine::passLostConnection(error);
        const QString text = platform::errorText(error);
        protocolLine(kStaffFailure + text);
        platform::MsgBox(kStaffFailure + QLatin1Char('\n') + text, platform::PromptButtons::Ok,
                         platform::PromptIcon::Critical, QStringLiteral("Добавление в STAFF"));
    }
}
