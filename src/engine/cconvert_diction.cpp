// Dictionary conversion in the modes clear-then-add (0) and add (1): one DICTION
// record per source row, its key-map row in CONVERT_TABLE and its other mapped
// values in DICTION_APP.
#include "engine/cconvert.h"

#include "engine/convertsupport.h"
#include "engine/enginestate.h"
#include "engine/fieldvalues.h"
#include "engine/procbar.h"
#include "engine/routinesteps.h"
#include "platform/errortext.h"
#include "platform/prompt.h"
#include "platform/variantvalue.h"
#include "schema/decl.h"

#include <QDate>

using engine::protocolLine;

namespace {

const QString kFailure = QStringLiteral("Сбой при добавлении в DICTION.");
const QString kBeginDate = QStringLiteral("Дата начала");
const QString kEndDate = QStringLiteral("Дата окончания");

// The operator answered No: the routine ends.
struct RoutineEnded {};

// Logs a failure and asks whether to go on; No ends the routine.
void reportFailure(const std::exception &error)
{
    const QString text = platform::errorText(error);
    protocolLine(kFailure + text);
    const auto answer = platform::MsgBox(kFailure + QLatin1Char('\n') + text
                                             + QStringLiteral("\nПродолжить?"),
                                         platform::PromptButtons::YesNo,
                                         platform::PromptIcon::Critical,
                                         QStringLiteral("Добавление в DICTION"));
    if (answer != platform::PromptAnswer::Yes)
        throw RoutineEnded();
}

// Runs one step; true when it succeeded, false when it failed and the operator
// chose to go on.
bool attempt(const std::function<void()> &step)
{
    return engine::attemptStep(step, reportFailure);
}

}  // namespace

void cConvert::ConvertToDiction(platform::Recordset &rec, const cIObject &iObject,
                                ProcBar &ProcBar)
{
    try {
        engine::StartProcBar(ProcBar, rec);

        const QString dictCode = iObject.DestProperty(pcDestCode).toString();
        const QString objectName = iObject.ObjectName();
        auto clear = [&](const QString &sql, const QString &value) {
            attempt([&] {
                strConvSQL = sql;
                const int count = engine::destination().execute(strConvSQL, {value});
                protocolLine(engine::deletedLine(count));
            });
        };
        if (iObject.CMode() == 0) {
            protocolLine(QStringLiteral("Очистка приемника"));
            clear(QStringLiteral("DELETE FROM DICTION WHERE OBJECT IN "
                                 "(SELECT LINK FROM S_OBJECTS WHERE CODE = ?)"),
                  dictCode);
            protocolLine(QStringLiteral("Удаление из CONVERT_TABLE записей для этого объекта"), true);
            clear(QStringLiteral("DELETE FROM CONVERT_TABLE WHERE OBJECT_CODE = ?"), dictCode);
        } else if (iObject.CMode() == 1) {
            const QString itemName = iObject.DestProperty(pcDestName).toString();
            protocolLine(QStringLiteral("Удаление из DICTION записей для объекта ") + itemName, true);
            clear(QStringLiteral("DELETE FROM DICTION WHERE LINK IN "
                                 "(SELECT LINK FROM CONVERT_TABLE WHERE I_OBJECT = ?)"),
                  objectName);
            protocolLine(QStringLiteral("Удаление из CONVERT_TABLE записей для объекта ") + itemName,
                         true);
            clear(QStringLiteral("DELETE FROM CONVERT_TABLE WHERE I_OBJECT = ?"), objectName);
        }
        // Both clearing statements are committed together, before the first row.
        engine::commitRow();

        // Columns of the recordset (from 0) and key field codes, fixed per object.
        int nameCol = -1;
        int codeCol = -1;
        int secondCol = -1;
        int beginCol = -1;
        int endCol = -1;
        QString firstKeyCode;
        QString secondKeyCode;
        bool unique = false;
        attempt([&] {
            unique = iObject.Options(1);
            nameCol = SourcePosByRole(iObject, prName) - 1;
            codeCol = SourcePosByRole(iObject, prCode) - 1;
            firstKeyCode = PropCodeBy(iObject, pcSourceFPos, codeCol + 1);
            secondCol = SourcePosByRole(iObject, prPK) - 1;
            if (secondCol < 0)
                secondCol = SourcePosByRoleAfter(iObject, prPKFK, qint16(codeCol)) - 1;
            if (secondCol >= 0)
                secondKeyCode = PropCodeBy(iObject, pcSourceFPos, secondCol + 1);
            beginCol = SourcePosByCode(iObject, kBeginDate) - 1;
            endCol = SourcePosByCode(iObject, kEndDate) - 1;
        });
        protocolLine(QStringLiteral("Добавление записей в приемник"));
        // The source column a failure concerns, named in its text.
        auto columnName = [&rec](int c) {
            return c >= 0 && c < rec.fieldCount() ? rec.fieldName(c) : QString();
        };

        for (qint32 row = 1; !rec.eof(); ++row) {
            [&] {
                QString key;
                QString key2;
                if (!attempt([&] {
                        key = engine::blanksTrimmed(engine::columnText(rec, codeCol));
                    }))
                    return;
                if (secondCol > 0)
                    attempt([&] {
                        key2 = engine::blanksTrimmed(engine::columnText(rec, secondCol));
                    });
                protocolLine(QStringLiteral("Запись № ") + QString::number(row));

                QString newKey = key;
                QString name;
                qint32 link = 0;
                const bool added = attempt([&] {
                    if (unique) {
                        protocolLine(QStringLiteral(" * Проверка ключа - ") + key);
                        const auto &getCode = state::engine().cmdGetCode;
                        if (!getCode)
                            throw platform::AppError(
                                platform::Error::ItemNotFound, QStringLiteral("ADODB.Command"),
                                QStringLiteral("Command os_GetCode is not prepared."));
                        platform::Command &cmd = engine::onDestination(*getCode);
                        cmd.setValue(QStringLiteral("CODE"), key);
                        cmd.setValue(QStringLiteral("OBJECTCODE"), dictCode);
                        cmd.execute();
                        newKey = engine::valueText(cmd.value(QStringLiteral("NewCode")));
                        protocolLine(QStringLiteral(" новое значение ключа: ") + newKey);
                    }
                    if (nameCol >= 0)
                        name = engine::blanksTrimmed(engine::columnText(rec, nameCol));
                    protocolLine(QStringLiteral(" * Добавление в DICTION [") + newKey
                                 + QStringLiteral("], [") + name + QLatin1Char(']'));
                    platform::Command &cmd = engine::onDestination(cmdInsertToDiction());
                    cmd.setValue(QStringLiteral("NAME"), name, columnName(nameCol));
                    cmd.setValue(QStringLiteral("OBJECT"), dictCode);
                    cmd.setValue(QStringLiteral("CODE"), newKey,
                                 unique ? QString() : columnName(codeCol));
                    cmd.setValue(QStringLiteral("BEGINDATE"),
                                 beginCol >= 0 ? engine::columnValue(rec, beginCol)
                                               : QVariant(QDate(1753, 1, 1)),
                                 columnName(beginCol));
                    cmd.setValue(QStringLiteral("ENDDATE"),
                                 endCol >= 0 ? engine::columnValue(rec, endCol)
                                             : QVariant(QDate(9999, 12, 31)),
                                 columnName(endCol));
                    cmd.execute();
                    link = platform::toInt32(cmd.value(QStringLiteral("LINK")));
                    protocolLine(QStringLiteral(" OK! "));
                });
                if (!added)
                    return;

                protocolLine(QStringLiteral(" * Запись в CONVERT_TABLE [") + key
                             + QStringLiteral("] --> [") + newKey + QLatin1Char(']'));
                attempt([&] {
                    platform::Command &cmd = engine::onDestination(cmdInsertCollation());
                    cmd.setValue(QStringLiteral("LINK"), link);
                    cmd.setValue(QStringLiteral("OBJECT"), dictCode);
                    cmd.setValue(QStringLiteral("FIELDCODE1"), firstKeyCode);
                    cmd.setValue(QStringLiteral("FIELDNEWVALUE"), newKey);
                    cmd.setValue(QStringLiteral("FIELDORIGVALUE1"), key, columnName(codeCol));
                    cmd.setValue(QStringLiteral("FIELDCODE2"), secondKeyCode);
                    cmd.setValue(QStringLiteral("FIELDORIGVALUE2"), key2,
                                 secondCol > 0 ? columnName(secondCol) : QString());
                    cmd.setValue(QStringLiteral("I_OBJECT"), objectName);
                    cmd.execute();
                    protocolLine(QStringLiteral(" OK! "));
                });

                protocolLine(QStringLiteral(" * Добавление в DICTION_APP:"));
                for (int c = 0; c < rec.fieldCount(); ++c) {
                    attempt([&] {
                        const qint16 pos = qint16(c + 1);
                        if (IsKeyField(iObject, pos) || c == nameCol || IsFKField(iObject, pos)
                            || IsDateRangeField(iObject, pos))
                            return;
                        const QString v = FieldText(engine::columnField(rec, c));
                        if (v.isEmpty())
                            return;
                        protocolLine(QStringLiteral(" *      ") + QString::number(link)
                                     + QStringLiteral(" - ") + v);
                        platform::Command &cmd = engine::onDestination(cmdInsertToDictionApp());
                        cmd.setValue(QStringLiteral("LINK_UP"), link);
                        cmd.setValue(QStringLiteral("OBJECT"), PropCodeBy(iObject, pcSourceFPos, pos));
                        cmd.setValue(QStringLiteral("VALUE"), v, columnName(c));
                        cmd.execute();
                        protocolLine(QStringLiteral(" OK! "));
                    });
                }
            }();
            ProcBar.setValue(ProcBar.value() + 1);
            rec.moveNext();
            engine::letEventsRun();
        }
        protocolLine(QStringLiteral(" OK! "));
    } catch (const RoutineEnded &) {
        // The operator chose to stop this object.
    } catch (const std::exception &error) {
        engine::passLostConnection(error);
        // A failure outside the steps (reading the recordset itself): the object ends.
        try {
            reportFailure(error);
        } catch (const RoutineEnded &) {
        }
    }
}
