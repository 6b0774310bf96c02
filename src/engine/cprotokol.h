// cProtokol: the run protocol. Each line is appended to the current protocol
// file in the program folder. The file stays open while it is current and each
// line is handed to the operating system before AddText returns (no buffering
// in the program), so a killed run leaves every line written. The protocol window, reached
// through a text sink, shows which file is written or the text of a file. Files
// are UTF-8, LF line ends.
#pragma once

#include <QFile>
#include <QSet>
#include <QString>
#include <QStringList>

class ProtocolSink;

class cProtokol {
public:
    // The box the protocol is shown in (not owned); none for a new protocol.
    ProtocolSink *RichTextBox() const { return m_objRichTextBox; }
    void setRichTextBox(ProtocolSink *box) { m_objRichTextBox = box; }

    // The current file name, relative to the program folder; empty until one is named.
    QString FileName() const { return m_strFileName; }
    // Names the current file and deletes an existing file of that name, so each
    // run writes it afresh. The name is cleaned of path separators and "..".
    // A file that cannot be deleted raises platform::AppError.
    void setFileName(const QString &vNewValue);

    // Empties the text buffer and the box's text; files stay as they are.
    void Clear();
    // Appends strNewText as one line to the current file, after an empty line when
    // bNewArticle; nothing without a file name. While lines are held they wait in
    // memory instead. A failure is shown once per file named afresh (title, file,
    // the file error's reason), the line is lost whole (a part written is cut off
    // again) and the caller goes on; while the run's work goes on the operator
    // may choose to stop there.
    void AddText(const QString &strNewText, bool bNewArticle = false);

    // Names the current file keeping what it holds (lines are appended to it); a
    // failure of that file already shown is not shown again.
    void resumeFileName(const QString &name);

    // While held, lines wait in memory until released: a source row's lines go
    // to the file once its destination writes are committed.
    void holdLines(bool on);
    bool holdingLines() const { return m_holding; }
    // Writes the held lines.
    void releaseHeld();
    // Writes the held lines of a row whose writes were rolled back: its " OK! "
    // lines are left out, every line that tells of work done is marked
    // " (отменено)", and note follows them. Nothing when none are held.
    void releaseHeldRolledBack(const QString &note);
    // The box shows the whole current file. A file that cannot be read raises
    // platform::AppError.
    void ShowText();
    // Replaces the box's text and lets the message loop run once.
    void PrintString(const QString &strText);

    // The full path of the current file; empty while no file is named.
    QString filePath() const;
    // Lets go of the open file (the next line opens it again).
    void closeFile() { m_file.close(); }

private:
    ProtocolSink *m_objRichTextBox = nullptr;
    QString m_strProtText;
    QString m_strFileName;
    QString m_strFolder;  // the writable program folder at the time the file was named
    QFile m_file;         // the current file while it is open for appending
    QStringList m_held;   // lines waiting while held, each with its line end
    bool m_holding = false;
    QSet<QString> m_failedFiles;  // paths whose write failure was reported

    void writeLines(const QString &lines);
    void writeFailed(const QString &reason);
};
