// Conversion benchmark, run by hand against the PostgreSQL destination that
// shell/pg-destination starts (source its env first):
//
//   build/bin/conversion_bench [--rows N] [--latency-ms X] [--rounds R] [--conversion-only]
//
// Writes a DBF source of N rows (default 10,000; CODE, NAME and a third column,
// CP866). Then, each on a fresh copy of the destination's template and in a
// child process of its own so that peak memory is its own:
//   conversion  RunConversion, headless, of one dictionary object (clear, then
//               per row os_InsertToDiction, os_InsertCollation and
//               os_InsertToDictionApp, with the protocol file written);
//   bare loop   the same statements and calls with the same values through plain
//               Qt SQL, each call prepared once, values already in memory, and
//               committed as the conversion commits (autocommit off, the clearing
//               statements together, then each row's calls together).
// Checks that both left the same destination rows and prints both times, the
// ratio and the peak memory (VmHWM) of each. With --latency-ms both reach the
// server through a relay on 127.0.0.1 that delays every packet by X ms each way.
// --rounds R runs each side R times (conversion, bare, bare, conversion, ...) on
// fresh databases and gives every run, the means (a changing load on a shared
// machine weighs on both alike) and the best round of each side; the processor
// time of each side is printed too.
// --conversion-only leaves the bare loop out (for the peak memory of a long run).
#include "engine/cconvert.h"
#include "engine/cprotokol.h"
#include "engine/enginestate.h"
#include "engine/preparecommands.h"
#include "engine/runconversion.h"
#include "platform/apperror.h"
#include "dbf/dbffile.h"
#include "platform/odbcconnection.h"
#include "platform/programfolder.h"
#include "platform/prompt.h"
#include "schema/ciobject.h"
#include "schema/decl.h"
#include "schema/objects.h"
#include "failingprompt.h"
#include "fakeports.h"
#include "stallingrelay.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

const QString kObjectName = QStringLiteral("Должности (тест скорости)");
const QString kDictionary = QStringLiteral("REF_POST");
const QString kAppField = QStringLiteral("REF_POST_SHORT");

// Values of source row i (from 0): what the DBF holds and the bare loop binds.
QString codeOf(int i) { return QString::number(i + 1); }
QString nameOf(int i) { return QStringLiteral("Должность номер %1 отдела %2").arg(i + 1).arg(i % 97); }
QString shortOf(int i) { return QStringLiteral("Д-%1").arg(i + 1); }

[[noreturn]] void fail(const QString &text)
{
    std::fprintf(stderr, "conversion_bench: %s\n", qPrintable(text));
    std::exit(2);
}

double cpuSeconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

qint64 peakKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

void writeSource(const QString &path, int rows)
{
    auto field = [](const char *name, int length) {
        platform::DbfField f;
        f.name = QString::fromLatin1(name);
        f.type = 'C';
        f.length = length;
        return f;
    };
    platform::DbfFile::create(path, {field("CODE", 10), field("NAME", 100), field("SHORT", 20)},
                              0x65);
    platform::DbfFile file;
    file.open(path);
    QVector<QByteArray> batch;
    const QVector<bool> all(3, true);
    for (int i = 0; i < rows; ++i) {
        batch.append(file.encodeRecord({codeOf(i), nameOf(i), shortOf(i)}, all));
        if (batch.size() == 50000) {
            file.appendRecords(batch);
            batch.clear();
        }
    }
    file.appendRecords(batch);
}

// ---- children ----

// The main window: lets the message loop run once per row.
class LoopForm final : public InstalledMainForm {
public:
    void doEvents() override { QCoreApplication::processEvents(); }
};

qint16 addObject(const QString &sourceFolder)
{
    auto obj = std::make_shared<cIObject>();
    obj->setObjectName(kObjectName);
    obj->setLocation(kLocationLocal);
    obj->setDestProperty(pcDestGroup, QStringLiteral("Cправочники подсистемы Брастин"));
    obj->setDestProperty(pcDestCode, kDictionary);
    obj->setDestProperty(pcDestName, QStringLiteral("Должности"));
    obj->setCMode(0);
    obj->setCount(1);
    SourceTableRec &table = obj->tableRef(1);
    table.SOURCE_PATH = QDir(sourceFolder).filePath(QStringLiteral("T.dbf"));
    table.SOURCE_ITEM = QStringLiteral("T");
    table.SOURCE_TYPE = stDbf;
    const struct {
        const char *code, *column;
        quint8 mark;
    } fields[] = {{"CODE", "CODE", prCode}, {"NAME", "NAME", prName}, {"REF_POST_SHORT", "SHORT", prNone}};
    obj->setPropertyCount(3);
    for (int i = 0; i < 3; ++i) {
        DestFieldRec &field = obj->fieldRef(qint16(i + 1));
        field.CODE = QString::fromLatin1(fields[i].code);
        field.SOURCE_TNAME = QStringLiteral("T");
        field.SOURCE_FNAME = QString::fromLatin1(fields[i].column);
        field.SOURCE_FPOS = qint16(i + 1);
        field.PRIZNAK = fields[i].mark;
    }
    obj->setSQL(QStringLiteral("SELECT T.CODE, T.NAME, T.SHORT FROM T"));
    SchemaState &schema = state::schema();
    schema.IObjects.resize(1);
    schema.IObjects.push_back(obj);
    schema.nIObjectCount = qint16(schema.IObjects.size() - 1);
    return schema.nIObjectCount;
}

int runConversion(const QString &dsn, const QString &database, const QString &sourceFolder,
                  const QString &programFolder)
{
    FailingPrompt prompt;
    platform::setPrompt(&prompt);
    platform::setProgramFolder(programFolder);
    auto cnn = platform::openDestination(dsn, database, false, QString(), QString());
    state::connections().cnnDest = cnn;
    state::connections().bDestConnected = true;
    state::engine().objConvert = std::make_shared<cConvert>();
    PrepareConvertOnce();
    auto protocol = std::make_shared<cProtokol>();
    state::engine().objProtokol = protocol;
    protocol->setFileName(QStringLiteral("report.txt"));
    LoopForm form;
    appendObjectRow(addObject(sourceFolder), true);
    ObjectListModel &list = state::schema().objectList();
    RecordingProcessWindow process;

    QElapsedTimer timer;
    const double cpu = cpuSeconds();
    timer.start();
    RunConversion(list, process);
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    std::printf("%.6f %lld %.6f\n", seconds, peakKb(), cpuSeconds() - cpu);
    state::resetAll();
    platform::setPrompt(nullptr);
    return prompt.failed ? 1 : 0;
}

void execOrFail(QSqlQuery &query)
{
    if (!query.exec())
        fail(query.lastQuery() + QStringLiteral(": ") + query.lastError().text());
}

int runBareLoop(const QString &dsn, const QString &database, int rows)
{
    auto cnn = platform::openDestination(dsn, database, false, QString(), QString());
    const QSqlDatabase db = cnn->database();
    auto prepared = [&](const QString &text) {
        QSqlQuery query(db);
        query.setForwardOnly(true);
        if (!query.prepare(text))
            fail(text + QStringLiteral(": ") + query.lastError().text());
        return query;
    };
    // The same values the conversion binds, typed as it types them.
    const QDateTime begin(QDate(1753, 1, 1), QTime(0, 0));
    const QDateTime end(QDate(9999, 12, 31), QTime(0, 0));
    QVector<QString> codes, names, shorts;
    for (int i = 0; i < rows; ++i) {
        codes.append(codeOf(i));
        names.append(nameOf(i));
        shorts.append(shortOf(i));
    }

    QElapsedTimer timer;
    const double cpu = cpuSeconds();
    timer.start();
    // As the conversion does: autocommit off, the clearing statements committed
    // together, then every row's calls committed together.
    cnn->setAutoCommit(false);
    {
        QSqlQuery event = prepared(QStringLiteral("SELECT * FROM WF_GENERATEEVENT(?, ?)"));
        event.addBindValue(QStringLiteral("Конвертирование"));
        event.addBindValue(kObjectName);
        execOrFail(event);
        QSqlQuery clear = prepared(QStringLiteral(
            "DELETE FROM DICTION WHERE OBJECT IN (SELECT LINK FROM S_OBJECTS WHERE CODE = ?)"));
        clear.addBindValue(kDictionary);
        execOrFail(clear);
        QSqlQuery clearMap = prepared(QStringLiteral("DELETE FROM CONVERT_TABLE WHERE OBJECT_CODE = ?"));
        clearMap.addBindValue(kDictionary);
        execOrFail(clearMap);
    }
    cnn->commitWork();
    QSqlQuery insert = prepared(QStringLiteral("{call os_InsertToDiction(?, ?, ?, ?, ?, ?)}"));
    QSqlQuery collation =
        prepared(QStringLiteral("{call os_InsertCollation(?, ?, ?, ?, ?, ?, ?, ?)}"));
    QSqlQuery app = prepared(QStringLiteral("{call os_InsertToDictionApp(?, ?, ?)}"));
    for (int i = 0; i < rows; ++i) {
        insert.bindValue(0, names[i]);
        insert.bindValue(1, kDictionary);
        insert.bindValue(2, codes[i]);
        insert.bindValue(3, begin);
        insert.bindValue(4, end);
        insert.bindValue(5, QVariant::fromValue<qint32>(0), QSql::Out);
        execOrFail(insert);
        const int link = insert.boundValue(5).toInt();
        insert.finish();

        collation.bindValue(0, link);
        collation.bindValue(1, kDictionary);
        collation.bindValue(2, QStringLiteral("CODE"));
        collation.bindValue(3, codes[i]);
        collation.bindValue(4, codes[i]);
        collation.bindValue(5, QString());
        collation.bindValue(6, QString());
        collation.bindValue(7, kObjectName);
        execOrFail(collation);
        collation.finish();

        app.bindValue(0, link);
        app.bindValue(1, kAppField);
        app.bindValue(2, shorts[i]);
        execOrFail(app);
        app.finish();
        cnn->commitWork();
    }
    cnn->setAutoCommit(true);
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    std::printf("%.6f %lld %.6f\n", seconds, peakKb(), cpuSeconds() - cpu);
    return 0;
}

// ---- the parent ----

struct Measured {
    double seconds = 0;
    qint64 peakKb = 0;
    double cpu = 0;  // the child's own processor time
};

Measured runChild(const QStringList &arguments, const QProcessEnvironment &environment)
{
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), arguments);
    if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit
        || child.exitCode() != 0)
        fail(QStringLiteral("child %1 failed").arg(arguments.value(1)));
    const QStringList parts = QString::fromUtf8(child.readAllStandardOutput()).trimmed().split(' ');
    return {parts.value(0).toDouble(), parts.value(1).toLongLong(), parts.value(2).toDouble()};
}

QString destinationDigest(const QString &dsn, const QString &database)
{
    auto cnn = platform::openDestination(dsn, database, false, QString(), QString());
    auto rs = cnn->openRecordset(QStringLiteral(
        "SELECT (SELECT count(*) FROM diction) || ' ' || (SELECT count(*) FROM diction_app) || ' ' "
        "|| (SELECT count(*) FROM convert_table) || ' ' || md5(string_agg(concat_ws('|', d.code, "
        "d.name, d.object, d.begindate, d.enddate, a.object, a.value, c.object_code, c.fieldcode1, "
        "c.fieldnewvalue, c.fieldorigvalue1, c.fieldcode2, c.fieldorigvalue2, c.i_object), "
        "E'\\n' ORDER BY d.code, d.link)) FROM diction d LEFT JOIN diction_app a ON a.link_up = "
        "d.link LEFT JOIN convert_table c ON c.link = d.link"));
    return rs->eof() ? QString() : rs->value(0).toString();
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    auto option = [&](const QString &name, const QString &fallback) {
        const int at = args.indexOf(name);
        return at > 0 && at + 1 < args.size() ? args.at(at + 1) : fallback;
    };
    try {
        if (args.value(1) == QLatin1String("--child")) {
            const QString dsn = option(QStringLiteral("--dsn"), {});
            const QString database = option(QStringLiteral("--database"), {});
            if (args.value(2) == QLatin1String("conversion"))
                return runConversion(dsn, database, option(QStringLiteral("--source"), {}),
                                     option(QStringLiteral("--program"), {}));
            return runBareLoop(dsn, database, option(QStringLiteral("--rows"), {}).toInt());
        }

        const int rows = option(QStringLiteral("--rows"), QStringLiteral("10000")).toInt();
        const int latency = option(QStringLiteral("--latency-ms"), QStringLiteral("0")).toInt();
        const int rounds = std::max(1, option(QStringLiteral("--rounds"), QStringLiteral("1")).toInt());
        const QString dsn = qEnvironmentVariable("CONVERTER_TEST_DSN");
        if (dsn.isEmpty())
            fail(QStringLiteral("CONVERTER_TEST_DSN is empty: start shell/pg-destination and "
                                "source its env"));
        QTemporaryDir scratch;
        const QString sourceFolder = scratch.filePath(QStringLiteral("source"));
        const QString programFolder = scratch.filePath(QStringLiteral("program"));
        QDir().mkpath(sourceFolder);
        QDir().mkpath(programFolder);
        std::printf("rows: %d, latency: %d ms each way\n", rows, latency);
        const QString sourcePath = QDir(sourceFolder).filePath(QStringLiteral("T.dbf"));
        writeSource(sourcePath, rows);
        std::printf("source: %.1f MB DBF\n", double(QFileInfo(sourcePath).size()) / 1e6);

        auto admin = platform::openDestination(dsn, QStringLiteral("postgres"), false, {}, {});
        const QString stem = QStringLiteral("bench_%1").arg(QCoreApplication::applicationPid());
        int databases = 0;
        // A fresh copy of the destination's template for each run of either side.
        auto freshDatabase = [&] {
            const QString name = stem + QLatin1Char('_') + QString::number(++databases);
            admin->execute(QStringLiteral("CREATE DATABASE %1 TEMPLATE tmpl_full").arg(name));
            return name;
        };
        auto dropDatabase = [&](const QString &name) {
            admin->execute(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name));
        };

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        QString childDsn = dsn;
        std::unique_ptr<StallingRelay> relay;
        if (latency > 0) {
            relay = std::make_unique<StallingRelay>(latency);
            if (!relay->available())
                fail(relay->skipReason());
            environment.insert(QStringLiteral("ODBCINI"), qEnvironmentVariable("ODBCINI"));
            childDsn = relay->dsn();
        }

        const QStringList common = {QStringLiteral("--dsn"), childDsn, QStringLiteral("--rows"),
                                    QString::number(rows)};
        // One run of a side on a fresh database; gives the measure and the rows it left.
        auto runSide = [&](bool conversion, QString *digest) {
            const QString db = freshDatabase();
            QStringList arguments{QStringLiteral("--child"),
                                  conversion ? QStringLiteral("conversion") : QStringLiteral("bare"),
                                  QStringLiteral("--database"), db};
            if (conversion)
                arguments << QStringLiteral("--source") << sourceFolder
                          << QStringLiteral("--program") << programFolder;
            const Measured measured = runChild(arguments + common, environment);
            *digest = destinationDigest(dsn, db);
            dropDatabase(db);
            return measured;
        };
        auto line = [&](const char *what, const Measured &m) {
            std::printf("%-12s %10.3f s %9.1f us/row %9.1f MB peak %9.1f us/row processor\n", what,
                        m.seconds, m.seconds * 1e6 / rows, m.peakKb / 1024.0, m.cpu * 1e6 / rows);
        };

        if (args.contains(QStringLiteral("--conversion-only"))) {
            QString digest;
            line("conversion", runSide(true, &digest));
            std::printf("destination rows: %s\n", qPrintable(digest.section(' ', 0, 2)));
            return 0;
        }
        // Rounds run the sides in the order conversion, bare, bare, conversion, ...
        // so that a load on the machine that rises or falls weighs on both alike.
        // Each side's mean and its best round (least wall and least processor time, each
        // over the rounds: other work on the machine only ever adds time).
        Measured conversion, bare, bestConversion, bestBare;
        QStringList digests;
        for (int round = 0; round < rounds; ++round) {
            for (int k = 0; k < 2; ++k) {
                const bool isConversion = (k == 0) == (round % 2 == 0);
                QString digest;
                const Measured m = runSide(isConversion, &digest);
                if (rounds > 1)
                    line(isConversion ? "  conversion" : "  bare loop", m);
                Measured &sum = isConversion ? conversion : bare;
                sum.seconds += m.seconds / rounds;
                sum.cpu += m.cpu / rounds;
                sum.peakKb = std::max(sum.peakKb, m.peakKb);
                Measured &best = isConversion ? bestConversion : bestBare;
                best.seconds = round == 0 ? m.seconds : std::min(best.seconds, m.seconds);
                best.cpu = round == 0 ? m.cpu : std::min(best.cpu, m.cpu);
                best.peakKb = sum.peakKb;
                digests << digest;
            }
        }
        const bool same = !digests.first().isEmpty() && digests.count(digests.first()) == digests.size();
        if (rounds > 1)
            std::printf("mean of %d rounds:\n", rounds);
        line("conversion", conversion);
        line("bare loop", bare);
        std::printf("ratio conversion / bare loop: %.3f (processor time %.3f)\n",
                    conversion.seconds / bare.seconds, conversion.cpu / bare.cpu);
        if (rounds > 1) {
            std::printf("best round of %d:\n", rounds);
            line("conversion", bestConversion);
            line("bare loop", bestBare);
            std::printf("ratio conversion / bare loop: %.3f (processor time %.3f)\n",
                        bestConversion.seconds / bestBare.seconds,
                        bestConversion.cpu / bestBare.cpu);
        }
        std::printf("destination rows: %s (%s)\n", same ? "the same" : "DIFFERENT",
                    qPrintable(digests.first().section(' ', 0, 2)));
        if (!same)
            std::printf("  %s\n", qPrintable(digests.join(QStringLiteral("\n  "))));
        return same ? 0 : 1;
    } catch (const platform::AppError &error) {
        fail(error.description());
    }
}
