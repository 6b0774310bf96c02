/*
 * Decodes a script file, cuts its text at the GO lines and sends the pieces in order to the
 * destination connection held in the shared state. A file run passes the text through a text box
 * and executes it silently, while a caller that already has the text can start at the execution.
 * Execution, file run and server check turn standard exceptions into a message or log line plus a
 * return value; reading a file on its own throws to its caller.
 */
#include "engine/scriptrunner.h"

#include "platform/apperror.h"
#include "platform/busy.h"
#include "platform/connection.h"
#include "platform/errortext.h"
#include "platform/odbcconnection.h"
#include "platform/prompt.h"
#include "platform/shortpath.h"
#include "schema/decl.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>
#include <utility>

using platform::MsgBox;
using platform::PromptButtons;
using platform::PromptIcon;

namespace {

// Not owned, so a host must be removed or replaced here before it is destroyed. While this is
// null, status texts are dropped.
ScriptRunnerHost *runnerHost = nullptr;

void setStatus(const QString &text)
{
    if (runnerHost)
        runnerHost->setStatusText(text);
}

const QString kTitle = QStringLiteral("Выполнение скрипта");

// A text box for RunScriptFile when its caller gives none.
class BufferText final : public ScriptTextPort {
public:
    void setText(const QString &text) override { m_text = text; }
    QString text() const override { return m_text; }

private:
    QString m_text;
};

}  // namespace

ScriptRunnerHost *setScriptRunnerHost(ScriptRunnerHost *host)
{
    return std::exchange(runnerHost, host);
}

QStringList SplitScript(const QString &strScript)
{
    // Anchored at both ends, so a line such as "GOTO done" is ordinary text and stays in its
    // batch.
    static const QRegularExpression separator(QStringLiteral("^[ \\t]*GO[ \\t]*$"),
                                              QRegularExpression::CaseInsensitiveOption);
    QStringList batches;
    QStringList lines;
    // Closes the batch collected so far. Trailing blank lines are dropped, leading ones stay, and
    // the line buffer is emptied even when the batch is discarded, so nothing leaks into the next
    // one.
    const auto flush = [&] {
        while (!lines.isEmpty() && lines.last().trimmed().isEmpty())
            lines.removeLast();
        const QString batch = lines.join(QLatin1Char('\n'));
        if (!batch.trimmed().isEmpty())
            batches.append(batch);
        lines.clear();
    };
    QString text = strScript;
    // The separator pattern allows only blanks and tabs around GO, so a carriage return left at
    // the line end would keep it from matching.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        if (separator.match(line).hasMatch())
            flush();
        else
            lines.append(line);
    }
    // The text after the last GO has no separator to close it. For the lines A, GO, blank, GO, B
    // the three flushes add A, nothing and B, giving two batches.
    flush();
    return batches;
}

// No transaction is opened here, so batches that ran before a failing one are not rolled back by
// this function.
bool ExecuteScript(const QString &strScript, bool bVerbose, ScriptLogPort *lstLog)
{
    // Without a log list a verbose call falls back to the message box.
    const bool verbose = bVerbose && lstLog;
    int lineCount = 0;
    try {
        const ConnectionState &connections = state::connections();
        if (!connections.bDestConnected || !connections.cnnDest)
            throw platform::AppError::application(1, QStringLiteral("ExecuteScript"),
                                                  QStringLiteral("Соединение с сервером не установлено"));
        const QStringList batches = SplitScript(strScript);
        if (batches.isEmpty())
            throw platform::AppError::application(2, QStringLiteral("ExecuteScript"),
                                                  QStringLiteral("Скрипт не содержит команд"));
        for (const QString &batch : batches) {
            if (verbose) {
                ++lineCount;
                lstLog->addItem(QStringLiteral("exec: ") + batch.left(67) + QStringLiteral("..."));
                // A finished batch adds two lines. The exec lines of the first two batches are
                // numbers 1 and 3 and do not scroll; the third is number 5, so index 3, the OK
                // line before it, becomes the top.
                if (lineCount > 3)
                    lstLog->setTopIndex(lineCount - 2);
                lstLog->doEvents();
            }
            {
                // The scope covers the statement alone: it ends before the OK line is written, and
                // a throw unwinds it before the handler reports.
                platform::BusyScope busy;
                connections.cnnDest->execute(batch);
            }
            if (verbose) {
                lstLog->addItem(QStringLiteral("OK!"));
                ++lineCount;
            }
        }
        return true;
    } catch (const std::exception &error) {
        if (verbose)
            lstLog->addItem(QStringLiteral("Error! ") + platform::errorText(error));
        else
            MsgBox(QStringLiteral("Ошибка при выполнении скрипта.\n") + platform::errorText(error),
                   PromptButtons::Ok, PromptIcon::Critical, kTitle);
        return false;
    }
}

qint16 CheckServerPart()
{
    qint16 result = 0;
    SchemaState &schema = state::schema();
    try {
        const auto &cnn = state::connections().cnnDest;
        if (!cnn)
            throw platform::AppError(platform::Error::ConnectionClosed,
                                     QStringLiteral("CheckServerPart"));
        schema.strSQL = QStringLiteral(
            "SELECT name FROM   sysobjects  WHERE  name = N'CONVERT_TABLE' AND type = 'U'");
        {
            // The inner block destroys this recordset before strSQL is overwritten and the second
            // look-up opens its own on the same connection.
            auto rs = cnn->openRecordset(schema.strSQL);
            if (rs->eof())
                result = 1;
            rs->close();
        }
        schema.strSQL = QStringLiteral(
            "SELECT name FROM   sysobjects  WHERE  name = N'os_AddDictionRef' AND type = 'P'");
        {
            auto rs = cnn->openRecordset(schema.strSQL);
            if (rs->eof())
                result += 2;
            rs->close();
        }
        return result;
    } catch (const std::exception &error) {
        MsgBox(QStringLiteral("Ошибка при проверке серверной части.") + platform::errorText(error),
               PromptButtons::Ok, PromptIcon::Critical, QStringLiteral("Внимание"));
        // Lies outside the sums 0 to 3, and replaces a 1 already found when the second look-up is
        // the one that fails.
        return 4;
    }
}

QString ReadScriptFile(const QString &strFile)
{
    QFile file(strFile);
    if (!file.open(QIODevice::ReadOnly))
        throw platform::AppError(platform::Error::FileNotFound, QStringLiteral("RunScriptFile"),
                                 QStringLiteral("Файл не найден: ") + strFile);
    const QByteArray bytes = file.readAll();
    // A byte-order mark names the encoding (UTF-8, UTF-16 or UTF-32, either byte order);
    // the mark itself is no part of the text.
    if (const auto marked = QStringConverter::encodingForData(bytes)) {
        QStringDecoder decoder(*marked);
        // Converting the result to QString is what runs the decoding, so hasError means something
        // only after this line.
        QString text = decoder.decode(bytes);
        // The decoder holds back an incomplete last UTF-16 or UTF-32 unit without a word.
        const int unit = *marked == QStringConverter::Utf8 ? 1
                         : (*marked == QStringConverter::Utf32LE
                            || *marked == QStringConverter::Utf32BE)
                             ? 4
                             : 2;
        // A UTF-16 file of 7 bytes leaves 7 % 2 = 1 and is refused even without a decoder error.
        // UTF-8 has unit 1, so only hasError can refuse it.
        if (decoder.hasError() || bytes.size() % unit != 0)
            throw platform::AppError(platform::Error::InvalidArgument,
                                     QStringLiteral("RunScriptFile"),
                                     QStringLiteral("Файл %1 не соответствует кодировке %2, "
                                                    "указанной в его начале")
                                         .arg(strFile, QString::fromLatin1(decoder.name())));
        return text;
    }
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(bytes);
    // Plain ASCII passes as UTF-8 and reads the same in CP1251, so only other bytes can lead here.
    // Latin-1 is the last resort when Qt offers no decoder for the code page.
    if (utf8.hasError()) {
        QStringDecoder cp1251("windows-1251");
        text = cp1251.isValid() ? QString(cp1251.decode(bytes)) : QString::fromLatin1(bytes);
    }
    return text;
}

bool RunScriptFile(const QString &strFile, ScriptTextPort *rtb)
{
    BufferText buffer;
    ScriptTextPort &box = rtb ? *rtb : buffer;
    const QString shortName = ShortPath(strFile, 67);
    try {
        bool completed = false;
        {
            platform::BusyScope busy;
            box.setText(ReadScriptFile(strFile));
            setStatus(QStringLiteral("Выполнение скрипта: ") + shortName);
            // False means ExecuteScript has already shown its message, so only success is
            // announced below. A read failure skips this call and goes to the handler.
            completed = ExecuteScript(box.text(), false, nullptr);
        }
        setStatus(QString());
        box.setText(QString());
        if (completed)
            MsgBox(QStringLiteral("Скрипт ") + shortName + QStringLiteral(" выполнен успешно"),
                   PromptButtons::Ok, PromptIcon::Information, kTitle);
        return completed;
    } catch (const std::exception &error) {
        setStatus(QString());
        box.setText(QString());
        MsgBox(QStringLiteral("Ошибка при выполнении скрипта: ") + platform::errorText(error),
               PromptButtons::Ok, PromptIcon::Critical, QStringLiteral("Внимание"));
        return false;
    }
}

QString ServerPartScript(const QString &fileName)
{
    // The folder follows the destination connection current at the call. Whether the script exists
    // there is not checked.
    const QString folder =
        platform::dialectOf(state::connections().cnnDest.get()).scriptsFolder();
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + folder + QLatin1Char('/')
        + fileName;
}
