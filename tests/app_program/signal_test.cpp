// Ctrl+C in the terminal during a run is taken as the close box: the program
// stops at the end of the row in work, its routine ends as at any stop (the
// chart of accounts switches the triggers of S_ACCOUNTS back on), the run
// header's file gets its closing lines, and the program ends by itself.
#include "dbftables.h"
#include "schema/objectlistmodel.h"
#include "editorobjects.h"
#include "scratchdestination.h"
#include "testutil.h"
#include "probe/probeports.h"

#include "engine/enginestate.h"
#include "schema/shemaports.h"
#include "schema/shemasave.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>

namespace {

using probe::FixedFile;

// The chart of accounts' sub-accounts, n rows of ACC.dbf in folder, made as the
// object editor makes it, saved as the only schema of file.
void saveAccountsSchema(const QString &folder, const QString &file, int n)
{
    // The order here is the column order of the file, and the row values below are given by
    // position, so the two have to be changed together.
    QVector<platform::DbfField> fields = {dbfField("CODE", 'C', 10), dbfField("TASK", 'C', 10),
                                          dbfField("NAME", 'C', 20), dbfField("TYPE", 'C', 1),
                                          dbfField("KSU", 'N', 1),   dbfField("ORD", 'N', 3),
                                          dbfField("ZAB", 'N', 1)};
    // Name of the object's field first, then the DBF column that feeds it. CODE and NAME also
    // carry a role, prCode and prName.
    QList<EditorMapping> mappings = {
        {"CODE", "CODE", prCode}, {"OBJECT_TASK", "TASK"}, {"NAME", "NAME", prName},
        {"OBJECT_TYPE", "TYPE"},  {"KSU", "KSU"},          {"ORDERS", "ORD"},
        {"ZABALANS", "ZAB"}};
    // Adds the columns AP1 to AP7, so a record has 7 + 7 = 14 values. The mapped field name is
    // spelled differently from the column, which is why both are built here.
    for (int k = 1; k <= 7; ++k) {
        const QByteArray column = "AP" + QByteArray::number(k);
        fields.append(dbfField(column.constData(), 'C', 10));
        mappings.append({QStringLiteral("AП") + QString::number(k), QString::fromLatin1(column)});
    }
    const QString path = QDir(folder).filePath(QStringLiteral("ACC.dbf"));
    platform::DbfFile::create(path, fields, 0xC9);
    platform::DbfFile dbf;
    // The file is opened again after its creation because encodeRecord() and appendRecords() work
    // on an open DbfFile.
    dbf.open(path);
    QVector<QByteArray> records;
    for (int i = 1; i <= n; ++i) {
        // For i = 1 this is "1", "T", "счет 1", "A", 0, 1, 0, followed by seven empty strings for
        // AP1 to AP7.
        QVector<QVariant> row = {QString::number(i), "T", QStringLiteral("счет %1").arg(i), "A", 0,
                                 i, 0};
        for (int k = 1; k <= 7; ++k)
            row.append(QString());
        records.append(dbf.encodeRecord(row, QVector<bool>(row.size(), true)));
    }
    dbf.appendRecords(records);

    const qint16 index = makeEditorObject({QStringLiteral("Счета"), {path}, ObjectGroup::Accounts,
                                           QStringLiteral("Субсчета"), 1,
                                           QStringLiteral("Субсчета"), mappings, {}});
    // The index returned by makeEditorObject() is the way back to the object in the schema; the
    // mode has to be set before the save to get into the file.
    state::schema().object(index).setCMode(1);
    FixedFile dialog(file);
    // ASSERT macros return from the enclosing function without a value, so this helper has to stay
    // void.
    ASSERT_TRUE(SaveShemaAs(dialog));
}

}  // namespace

// Two processes take part. This one builds the source table and the schema file, the probe loads
// that file and runs it, and the scratch database and the report file show the result. The probe
// pauses itself after the first row and waits for a line on its standard input, so the signal
// arrives at a known point and not after some delay.
TEST(ProgramSignals, CtrlCDuringARunStopsAtTheRowsEndAndSwitchesTheTriggersBack)
{
    ScratchDestination dest;
    if (!dest.available())
        GTEST_SKIP() << dest.skipReason().toStdString();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.filePath(QStringLiteral("program"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString file = dir.filePath(QStringLiteral("accounts.mdb"));

    // Starts from an empty state, so nothing left by an earlier test gets into the saved schema.
    state::resetAll();
    dest.makeCurrent();
    InitDestTypes();
    InitSourceTypes();
    SchemaState &schema = state::schema();
    schema.strShemaName = QStringLiteral("Счета");
    schema.nDestType = 1;
    schema.nUseConvTable = 1;
    // The probe is given just a schema file and a folder, so the destination it connects to has to
    // come from the file; these settings must be in place before the save.
    ConnectionState &c = state::connections();
    c.strDestServer = testutil::destinationDsn();
    c.strDestDatabase = dest.databaseName;
    c.bDestWinAuth = false;
    saveAccountsSchema(dir.path(), file, 4);
    // The schema was needed here only for saving; the probe reads it back from the file in its own
    // process.
    state::resetAll();
    dest.makeCurrent();

    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    program.setProcessEnvironment(environment);
    // Standard output carries the agreed line, while messages and question boxes go to standard
    // error and are read separately below.
    program.setProcessChannelMode(QProcess::SeparateChannels);
    program.start(QStringLiteral(RUN_PROBE_PROGRAM), {file, folder});
    ASSERT_TRUE(program.waitForStarted(30000));

    // Between rows 1 and 2: the signal, then the run goes on.
    QByteArray said;
    // Output can arrive in pieces, so it is collected until the whole line is there. If the probe
    // ends early the loop ends too, and the assertion shows what it wrote to standard error.
    while (!said.contains("row 1 done\n") && program.state() == QProcess::Running)
        if (program.waitForReadyRead(120000))
            said += program.readAllStandardOutput();
    ASSERT_TRUE(said.contains("row 1 done\n")) << program.readAllStandardError().toStdString();
    // The probe is blocked reading its input at this moment. Sending the signal before "go"
    // matters, because the other way round the run could be over before the signal came.
    ASSERT_EQ(::kill(pid_t(program.processId()), SIGINT), 0);
    program.write("go\n");
    ASSERT_TRUE(program.waitForFinished(120000));
    // YesPrompt prints the text of each box to standard error, so this output also tells which
    // questions were asked.
    const QString errors = QString::fromUtf8(program.readAllStandardError());
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << errors.toStdString();
    EXPECT_EQ(program.exitCode(), 0) << errors.toStdString();
    // The stop asked no question.
    EXPECT_FALSE(errors.contains(QStringLiteral("Остановить процесс"))) << errors.toStdString();

    // PostgreSQL marks a disabled trigger with 'D' in tgenabled, so a count of 0 means that none
    // was left switched off.
    const QStringList triggersOff =
        dest.rows(QStringLiteral("SELECT count(*) FROM pg_trigger WHERE tgrelid = "
                                 "to_regclass('s_accounts') AND tgenabled = 'D'"));
    EXPECT_EQ(triggersOff, QStringList{QStringLiteral("0")});
    // The probe pauses at a destination statement made once the progress bar has reached 1, when
    // row 2 is already in work. That row is completed before the stop, hence 2 of the 4 rows.
    const QStringList written = dest.rows(QStringLiteral("SELECT count(*) FROM s_accounts"));
    EXPECT_EQ(written, QStringList{QStringLiteral("2")});

    // The folder is the one passed to the probe as its second argument, which it sets as its
    // program folder.
    QFile report(QDir(folder).filePath(QStringLiteral("report.txt")));
    ASSERT_TRUE(report.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(report.readAll());
    EXPECT_TRUE(text.endsWith(QStringLiteral(
        "\n\nПроцесс конвертирования остановлен на объекте 'Счета' после записи № 2\n"
        "Счета: прочитано 4, записано 2, отказано 0, остановлен: по запросу оператора\n")))
        << text.toStdString();
}
