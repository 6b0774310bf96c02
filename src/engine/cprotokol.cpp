#include "engine/cprotokol.h"

#include "engine/protocolsink.h"
#include "platform/apperror.h"
#include "platform/programfolder.h"
#include "platform/prompt.h"
#include "schema/mainformport.h"

#include <QFile>

namespace {

const QString kSource = QStringLiteral("cProtokol");

}  // namespace

void cProtokol::setFileName(const QString &vNewValue)
{
    m_file.close();
    m_strFolder = vNewValue.isEmpty() ? QString() : platform::writableProgramFolder();
    // A name made from a long object name is cut to what the file system takes.
    m_strFileName = vNewValue.isEmpty()
        ? QString()
        : platform::fileNameWithin(vNewValue, platform::fileNameLimit(m_strFolder));
    if (m_strFileName.isEmpty())
        return;
    QFile file(filePath());
    if (file.exists() && !file.remove())
        throw platform::AppError(platform::Error::PathFileAccess, kSource, file.errorString());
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

void cProtokol::AddText(const QString &strNewText, bool bNewArticle)
{
    if (m_strFileName.isEmpty())
        return;
    QString lines = bNewArticle ? QStringLiteral("\n") : QString();
    lines += QString(strNewText).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    lines += QLatin1Char('\n');
    const QByteArray bytes = lines.toUtf8();

    if (!m_file.isOpen()) {
        m_file.setFileName(filePath());
        if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
            const QString error = m_file.errorString();
            m_file.close();
            platform::MsgBox(error);
            return;
        }
    }
    if (m_file.write(bytes) != bytes.size()) {
        const QString error = m_file.errorString();
        m_file.close();
        platform::MsgBox(error);
    }
}

void cProtokol::ShowText()
{
    QFile file(filePath());
    if (m_strFileName.isEmpty() || !file.exists())
        throw platform::AppError(platform::Error::FileNotFound, kSource);
    if (!file.open(QIODevice::ReadOnly))
        throw platform::AppError(platform::Error::PathFileAccess, kSource, file.errorString());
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
