/*
 * Turns the pipe-separated filter into Qt's form and runs the open or save dialog from the last
 * file name or the start folder. The result replaces m_fileName.
 */
#include "ui/main/filedialog.h"

#include <QFileDialog>
#include <QStringList>

QString FileDialog::qtFilter(const QString &filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList filters;
    // Parts pair up as caption and patterns; a last part without a partner is dropped, and an
    // empty filter gives an empty string.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        const QString patterns = QString(parts[i + 1]).replace(QLatin1Char(';'), QLatin1Char(' '));
        filters.append(parts[i] + QStringLiteral(" (") + patterns + QLatin1Char(')'));
    }
    return filters.join(QStringLiteral(";;"));
}

QString FileDialog::startPath() const
{
    return m_fileName.isEmpty() ? m_initDir : m_fileName;
}

void FileDialog::ShowOpen()
{
    m_fileName = QFileDialog::getOpenFileName(m_parent, QString(), startPath(), qtFilter(m_filter));
}

void FileDialog::ShowSave()
{
    // An existing file is returned without an overwrite question.
    m_fileName = QFileDialog::getSaveFileName(m_parent, QString(), startPath(), qtFilter(m_filter),
                                              nullptr, QFileDialog::DontConfirmOverwrite);
}
