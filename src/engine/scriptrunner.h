// The T-SQL script runner and the check of the converter's server part.
//
//   ExecuteScript(strScript, bVerbose, lstLog)
//       cuts the script into batches and runs them one by one on cnnDest. A
//       batch ends at a line that holds only "GO" (any letter case, blanks
//       around it, CRLF or LF line ends); the text after the last "GO" runs as
//       a last batch; blank batches are not sent. Verbose mode writes
//       "exec: ..." and "OK!" lines into lstLog, silent mode shows failures in
//       a message box. The first failing batch ends the script. Gives true when
//       at least one batch ran and none failed; a script in which no batch ran
//       is reported as a failure.
//   CheckServerPart()
//       0 CONVERT_TABLE and os_AddDictionRef exist, 1 the table is missing,
//       2 the procedure, 3 both; 4 when the look-up failed (after a message).
//   RunScriptFile(strFile, rtb)
//       loads the file into rtb, runs it silently and tells the outcome; true
//       when the script ran to its end, false after a failure it has shown.
//   ServerPartScript(fileName)
//       the path of a server-part script beside the program, in the folder of
//       the destination's dialect ("Scripts" or "Scripts/postgres").
#pragma once

#include <QString>
#include <QStringList>

// The list box of verbose mode (List1 of the script dialog).
class ScriptLogPort {
public:
    virtual ~ScriptLogPort() = default;
    virtual void addItem(const QString &line) = 0;
    virtual int count() const = 0;
    // Scrolls so that the line at index (0-based) is the top line.
    virtual void setTopIndex(int index) = 0;
    // Lets the message loop run once.
    virtual void doEvents() = 0;
};

// The rich-text box a script file is loaded into.
class ScriptTextPort {
public:
    virtual ~ScriptTextPort() = default;
    virtual void setText(const QString &text) = 0;
    virtual QString text() const = 0;
};

// What the runner needs of the windows: the first panel of the main window's
// status bar (the wait pointer goes through platform::BusyScope). Without a
// host the panel is left alone.
class ScriptRunnerHost {
public:
    virtual ~ScriptRunnerHost() = default;
    virtual void setStatusText(const QString &text) = 0;
};
// Installs the host (not owned) and returns the one it replaces; nullptr removes it.
ScriptRunnerHost *setScriptRunnerHost(ScriptRunnerHost *host);

// The batches of a script, in order, without the "GO" lines; blank batches left out.
QStringList SplitScript(const QString &strScript);

bool ExecuteScript(const QString &strScript, bool bVerbose, ScriptLogPort *lstLog);
qint16 CheckServerPart();
bool RunScriptFile(const QString &strFile, ScriptTextPort *rtb);

// A script file's text: in the encoding its byte-order mark names, else UTF-8, or
// CP1251 when it is not valid UTF-8. Throws AppError.
QString ReadScriptFile(const QString &strFile);

QString ServerPartScript(const QString &fileName);
