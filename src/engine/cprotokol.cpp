#include "engine/cprotokol.h"

#include "engine/enginestate.h"
#include "engine/protocolsink.h"
#include "platform/apperror.h"
#include "platform/filefailure.h"
#include "platform/programfolder.h"
#include "platform/prompt.h"
#include "schema/mainformport.h"

#include <QFile>
#include <QStringList>

#include <algorithm>

namespace {

const QString kSource = QStringLiteral("cProtokol");

}  // namespace

void cProtokol::setFileName(const QString &vNewValue)
{
    releaseHeld();
    m_file.close();
    m_strFolder = vNewValue.isEmpty() ? QString() : platform::writableProgramFolder();
    // A name made from a long object name is cut to what the file system takes.
    m_strFileName = vNewValue.isEmpty()
        ? QString()
        : platform::fileNameWithin(vNewValue, platform::fileNameLimit(m_strFolder));
    if (m_strFileName.isEmpty())
        return;
    // Written afresh: a failure is news again.
    m_failedFiles.remove(filePath());
    QFile file(filePath());
    if (file.exists() && !file.remove())
        throw platform::AppError(platform::Error::PathFileAccess, kSource,
                                 platform::fileFailureText(file, platform::FileUse::Write));
}

QString cProtokol::filePath() const
{
    if (m_strFileName.isEmpty())
        return QString();
    return platform::fileInFolder(m_strFolder, m_strFileName);
}

void cProtokol::Clear()
{
    m_strProtText.clear();
    if (m_objRichTextBox)
        m_objRichTextBox->setText(m_strProtText);
}

void cProtokol::resumeFileName(const QString &name)
{
    releaseHeld();
    m_file.close();
    m_strFolder = name.isEmpty() ? QString() : platform::writableProgramFolder();
    m_strFileName = name.isEmpty()
        ? QString()
        : platform::fileNameWithin(name, platform::fileNameLimit(m_strFolder));
}

void cProtokol::AddText(const QString &strNewText, bool bNewArticle)
{
    if (m_strFileName.isEmpty())
        return;
    QString lines = bNewArticle ? QStringLiteral("\n") : QString();
    lines += QString(strNewText).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    lines += QLatin1Char('\n');
    if (m_holding) {
        m_held.append(lines);
        return;
    }
    writeLines(lines);
}

void cProtokol::holdLines(bool on)
{
    if (!on)
        releaseHeld();
    m_holding = on;
}

void cProtokol::releaseHeld()
{
    if (m_held.isEmpty())
        return;
    const QString lines = m_held.join(QString());
    m_held.clear();
    writeLines(lines);
}

namespace {

// A held line of a row whose writes were rolled back, as the file gets it:
// lines that confirm a write ("ОК" also in Cyrillic letters) go with it; the
// row's heading, separators and lines that report a failure stay as they are;
// every other line says what was done and is marked as undone.
QString rolledBackLine(const QString &held)
{
    const bool newArticle = held.startsWith(QLatin1Char('\n'));
    const QString line = held.mid(newArticle ? 1 : 0).chopped(1);
    if (line.startsWith(QStringLiteral(" OK! ")) || line.startsWith(QStringLiteral("ОК."))
        || line.startsWith(QStringLiteral(" ОК! ")))
        return QString();
    static const QStringList kept = {QStringLiteral("Запись № "), QStringLiteral("Сбой"),
                                     QStringLiteral("!!!"), QStringLiteral(" !!!"),
                                     QStringLiteral("Ошибка")};
    const bool keep = line.trimmed().isEmpty()
                      || std::all_of(line.begin(), line.end(),
                                     [](QChar c) { return c == QLatin1Char('-'); })
                      || std::any_of(kept.begin(), kept.end(),
                                     [&](const QString &start) { return line.startsWith(start); });
    return (newArticle ? QStringLiteral("\n") : QString()) + line
           + (keep ? QString() : QStringLiteral(" (отменено)")) + QLatin1Char('\n');
}

}  // namespace

void cProtokol::releaseHeldRolledBack(const QString &note)
{
    if (m_held.isEmpty())
        return;
    QString lines;
    for (const QString &line : std::as_const(m_held))
        lines += rolledBackLine(line);
    m_held.clear();
    if (m_strFileName.isEmpty())
        return;
    writeLines(lines + note + QLatin1Char('\n'));
}

void cProtokol::writeLines(const QString &lines)
{
    const QByteArray bytes = lines.toUtf8();
    if (!m_file.isOpen()) {
        m_file.setFileName(filePath());
        if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
            const QString error = platform::fileFailureText(m_file, platform::FileUse::Write);
            m_file.close();
            writeFailed(error);
            return;
        }
    }
    // A short write (a disk filling up) has no error of its own: writing the
    // rest gets the file error's reason.
    qint64 written = 0;
    while (written < bytes.size()) {
        const qint64 n = m_file.write(bytes.constData() + written, bytes.size() - written);
        if (n <= 0) {
            const QString error = platform::fileFailureText(m_file, platform::FileUse::Write);
            // The file keeps whole lines only.
            if (written > 0)
                m_file.resize(m_file.size() - written);
            m_file.close();
            writeFailed(error);
            return;
        }
        written += n;
    }
}

// Once per file named afresh: the operator learns which file is incomplete and
// why; while the run's work goes on he may stop it (at the next source row).
void cProtokol::writeFailed(const QString &reason)
{
    if (m_failedFiles.contains(filePath()))
        return;
    m_failedFiles.insert(filePath());
    const QString title = QStringLiteral("Протокол конвертирования");
    const QString text = QStringLiteral("Не удалось записать протокол в файл ") + filePath()
                         + QStringLiteral(":\n") + reason
                         + QStringLiteral("\nПротокол в этом файле будет неполным.");
    EngineState &engine = state::engine();
    if (!engine.bRunActive || engine.bRunClosing) {
        platform::MsgBox(text, platform::PromptButtons::Ok, platform::PromptIcon::Exclamation,
                         title);
        return;
    }
    const platform::PromptAnswer answer = platform::MsgBox(
        text + QStringLiteral("\nКонвертирование продолжается. Остановить процесс?"),
        platform::PromptButtons::YesNo, platform::PromptIcon::Exclamation, title);
    if (answer == platform::PromptAnswer::Yes) {
        engine.bStopRun = true;
        engine.bStopChosen = true;
    }
}

void cProtokol::ShowText()
{
    releaseHeld();
    QFile file(filePath());
    if (m_strFileName.isEmpty() || !file.exists())
        throw platform::AppError(platform::Error::FileNotFound, kSource);
    if (!file.open(QIODevice::ReadOnly))
        throw platform::AppError(platform::Error::PathFileAccess, kSource,
                                 platform::fileFailureText(file, platform::FileUse::Read));
    const QString text = QString::fromUtf8(file.readAll());
    if (m_objRichTextBox)
        m_objRichTextBox->setText(text);
}

void cProtokol::PrintString(const QString &strText)
{
    if (m_objRichTextBox)
        m_objRichTextBox->setText(strText);
    objMainForm().doEvents();
}
