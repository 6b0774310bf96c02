#include "engine/routinesteps.h"

#include "engine/cconvert.h"
#include "engine/linklookups.h"
#include "platform/paramvalue.h"
#include "platform/variantvalue.h"
#include "schema/ciobject.h"
#include "schema/decl.h"
#include "schema/objects.h"
#include "engine/convertsupport.h"
#include "engine/fieldvalues.h"
#include "engine/procbar.h"
#include "platform/errortext.h"
#include "platform/prompt.h"

namespace engine {

bool attemptStep(const std::function<void()> &step, const FailureHandler &onFailure)
{
    // Nothing more of a row whose transaction the server ended is done.
    if (rowLost())
        return false;
    return platform::attemptStep(step, [&onFailure](const std::exception &error) {
        passLostConnection(error);
        // A step around the one that lost the row: the operator was told already.
        if (rowLost())
            return;
        if (rowTransactionEnded())
            onFailure(rowLostError(error));
        else
            onFailure(error);
    });
}

FailureHandler logFailure(const QString &failureText)
{
    return [failureText](const std::exception &error) {
        protocolLine(failureText + platform::errorText(error));
    };
}

FailureHandler passOver()
{
    return logFailure(QString());
}

FailureHandler tellFailure(const QString &failureText, platform::PromptIcon icon,
                           const QString &title)
{
    return [failureText, icon, title](const std::exception &error) {
        platform::MsgBox(failureText + platform::errorText(error), platform::PromptButtons::Ok,
                         icon, title);
    };
}

FailureHandler logAndShowFailure(const QString &failureText, const QString &title)
{
    return [failureText, title](const std::exception &error) {
        const QString text = platform::errorText(error);
        protocolLine(failureText + text);
        platform::MsgBox(failureText + QLatin1Char('\n') + text, platform::PromptButtons::Ok,
                         platform::PromptIcon::Critical, title);
    };
}

FailureHandler askFailure(const QString &failureText, const QString &title,
                          const QString &question)
{
    return [failureText, title, question](const std::exception &error) {
        const QString text = platform::errorText(error);
        protocolLine(failureText + text);
        const auto answer = platform::MsgBox(failureText + QLatin1Char('\n') + text
                                                 + QLatin1Char('\n') + question,
                                             platform::PromptButtons::YesNo,
                                             platform::PromptIcon::Critical, title);
        if (answer != platform::PromptAnswer::Yes) {
            // The routine's closing steps (switching triggers on) still run.
            endLostRow();
            throw RoutineEnded();
        }
    };
}

QString deletedLine(int count)
{
    return QStringLiteral(" OK! (") + QString::number(count) + QStringLiteral(" зап. удалено)");
}

int codeColumn(const cIObject &obj, const QString &code)
{
    const qint16 position = SourcePosByCode(obj, code);
    if (position < 1)
        throw platform::AppError(platform::Error::Subscript, QString(),
                                 QStringLiteral("Нет поля источника для поля приемника \"")
                                     + code + QLatin1Char('"'));
    return position - 1;
}

int mappedColumn(const cIObject &obj, const QString &code, const QString &routine)
{
    const qint16 position = SourcePosByCode(obj, code);
    if (position < 1)
        throw platform::AppError(platform::Error::Subscript, routine,
                                 QStringLiteral("Нет поля источника для поля ") + code);
    return position - 1;
}

QVariant codeValue(const platform::Recordset &rec, const cIObject &obj, const QString &code)
{
    return columnValue(rec, codeColumn(obj, code));
}

QString codeColumnName(const platform::Recordset &rec, const cIObject &obj, const QString &code)
{
    return columnField(rec, codeColumn(obj, code)).name;
}

QString codeText(const platform::Recordset &rec, const cIObject &obj, const QString &code)
{
    return FieldText(columnField(rec, codeColumn(obj, code)));
}

void clearInputs(platform::Command &cmd)
{
    for (const platform::Parameter &p : cmd.parameters())
        if (p.direction == platform::adParamInput)
            cmd.setValue(p.declared.name, QVariant());
}

void finishRow(ProcBar &bar, platform::Recordset &rec)
{
    bar.setValue(bar.value() + 1);
    rec.moveNext();
    letEventsRun();
}

}  // namespace engine

namespace engine {

cIObject &relatedObject(const cIObject &obj, qint16 selectPos, qint16 &pk)
{
    const qint16 field = PropIndexBySourcePos(obj, selectPos);
    const qint16 index = GetRelatedObject(obj, field, pk);
    if (index < 1)
        throw platform::AppError(platform::Error::Subscript, QString(),
                                 QStringLiteral("Нет связи на схеме для поля ")
                                     + QString::number(field) + QStringLiteral(" объекта ")
                                     + obj.ObjectName());
    return state::schema().object(index);
}

qint32 referencedLink(cConvert &convert, const cIObject &referenced, const QString &value,
                      qint16 pk, const QString &fkCode)
{
    const QString kind = referenced.DestProperty(pcDestGroup).toString();
    const QString code = referenced.DestProperty(pcDestCode).toString();
    if (kind == QStringLiteral("Таблицы SQL Server"))
        return convert.GetLinkFromSQLTable(value, code, pk, fkCode);
    if (kind == QStringLiteral("Cправочники подсистемы Брастин")
        || kind == QStringLiteral("Cправочники подсистемы Кальвор")
        || kind == QStringLiteral("Cправочники подсистемы Зентра"))
        return convert.GetFromDICTION(value, code, GetPKNameExt(code, pk));
    return 0;
}

QVariant dateValue(const QVariant &value)
{
    if (platform::isNullValue(value)
        || (value.metaType().id() == QMetaType::QString && value.toString().trimmed().isEmpty()))
        throw platform::AppError(platform::Error::InvalidUseOfNull);
    platform::ParameterType date;
    date.name = QStringLiteral("date");
    date.type = platform::adDate;
    return platform::toParameterValue(value, date);
}

}  // namespace engine
