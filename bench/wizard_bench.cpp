// Transfer-file benchmark, run by hand: build/bin/wizard_bench [postings] [values]
//
// Writes a 1C unload of 100,000 postings (unless given) between 200 accounts,
// each side with two coded analytic levels (EMP, NOMEN), a value table of 5,000
// rows (unless given), then times MakeProvFile building 1c_prov.dbf and, for
// comparison, a sample of single GetDictValue look-ups (one statement each).
// Then the 1C analytics matcher: its chart (ps01) and correspondence table
// (acc_ap1C) for the same accounts, the matching of every posting and balance in
// one pass, and, for comparison, a sample of single-record updates.
#include "dbftables.h"
#include "dbf/dbffile.h"
#include "dbf/dbffolderconnection.h"
#include "platform/programfolder.h"
#include "wizards/analytics1c.h"
#include "wizards/transferfiles.h"
#include "wizards/wizard.h"
#include "wizards/wizardtemplates.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>

using platform::DbfField;
using platform::DbfFile;

namespace {

// Appends rows of values (in field order) to a table file.
void append(const QString &path, const QVector<QVector<QVariant>> &rows)
{
    DbfFile file;
    file.open(path);
    // One flag per field, all set, so every column of each record is encoded from the row.
    const QVector<bool> all(file.fields().size(), true);
    QVector<QByteArray> batch;
    for (const QVector<QVariant> &row : rows) {
        QVector<QVariant> values = row;
        // Rows may be shorter than the table: resize pads the copy with invalid QVariants, so a
        // posting row of 20 values fits the 26 fields of prov_ki, its six TELN_ columns left
        // without a value. A row longer than the table would lose its tail.
        values.resize(file.fields().size());
        batch.append(file.encodeRecord(values, all));
        // Encoded records go out 20,000 at a time, which bounds the memory held by the batch; the
        // call after the loop writes the remainder, which is empty when the row count is an exact
        // multiple.
        if (batch.size() == 20000) {
            file.appendRecords(batch);
            batch.clear();
        }
    }
    file.appendRecords(batch);
}

// A progress port without a window, so the timed build spends next to nothing on display. The
// value is still kept, because a caller that reads progressValue back must get what it last set.
class NoProgress final : public wizard::BuildProgressPort {
public:
    void setInfoCaption(const QString &) override {}
    void setInfoVisible(bool) override {}
    void setProgressVisible(bool) override {}
    void setProgressMax(int) override {}
    void setProgressValue(int value) override { m_value = value; }
    int progressValue() const override { return m_value; }
    void doEvents() override {}

private:
    int m_value = 0;
};

// The account number wraps after 200: account(0) is "100.01.1", account(199) is "299.01.1" and
// account(200) is "100.01.1" again. Neighbouring indexes thus give different accounts, which keeps
// the debit and credit of a posting apart.
QString account(int i)
{
    return QStringLiteral("%1.01.1").arg(100 + i % 200);
}

}  // namespace

// Runs in two parts over one temporary folder: the builder with its look-up sample, then the
// matcher with its update sample. The matcher works on the prov_ki.dbf written for the builder, so
// the order of the parts matters. A single timer is restarted before each measured step, and each
// figure has to be taken before the next restart.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int postings = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int values = argc > 2 ? std::atoi(argv[2]) : 5000;
    // Must equal the modulus in account(): with more, the account tables would hold duplicate
    // accounts; with fewer, some postings would name accounts missing from them.
    const int accounts = 200;
    // The default 5,000 gives 5000 / 200 / 2 = 12 in integer division, so 200 * 12 * 2 = 4,800
    // value rows are written. The minimum of 1 also keeps the remainders taken by this number
    // below from dividing by zero.
    const int perAccount = qMax(1, values / accounts / 2);  // per account and code

    QTemporaryDir dir;
    const QString program = dir.filePath(QStringLiteral("prog"));
    const QString source = dir.filePath(QStringLiteral("src"));
    QDir().mkpath(program);
    QDir().mkpath(source);
    wizard::writeWizardTemplates(QDir(program).filePath(QStringLiteral("Source")));
    platform::setProgramFolder(program);
    wizard::state().reset();
    wizard::InitWizardInfo();
    wizard::WizardState &s = wizard::state();
    s.nWizardMode = 2;
    s.nWizardStep = 6;
    s.strSourcePath = source;

    QElapsedTimer timer;
    timer.start();
    // The order of these fields is a contract with the posting rows below, which are filled by
    // position and not by name.
    QVector<DbfField> prov{dbfField("data", 'D', 8), dbfField("nom_doc", 'C', 10),
                           dbfField("type_doc", 'C', 20), dbfField("debet", 'C', 20)};
    for (int n = 1; n <= 5; ++n)
        prov << dbfField(qPrintable(QStringLiteral("d%1").arg(n)), 'C', 20);
    prov << dbfField("kredit", 'C', 20);
    for (int n = 1; n <= 5; ++n)
        prov << dbfField(qPrintable(QStringLiteral("k%1").arg(n)), 'C', 20);
    prov << dbfField("kol_vo", 'N', 12, 3) << dbfField("sum_rur", 'N', 15, 2) << dbfField("a1", 'C', 20)
         << dbfField("a2", 'C', 30) << dbfField("a3", 'C', 100);
    // The matcher's target fields, after every field the builder reads.
    for (const char *side : {"D", "K"}) {
        for (int n = 1; n <= 3; ++n)
            prov << dbfField(qPrintable(QStringLiteral("TELN_%1%2").arg(QLatin1String(side)).arg(n)),
                             'C', 10);
    }
    const QString provPath = QDir(source).filePath(QStringLiteral("prov_ki.dbf"));
    DbfFile::create(provPath, prov, 0xC9);
    QVector<QVector<QVariant>> rows;
    rows.reserve(postings);
    for (int i = 0; i < postings; ++i) {
        // With 12 values per account v runs from 0 to 23, and only 0 to 11 have rows in 1c_ap. At
        // i = 11 the first level (11) is found on both sides, while the second levels, 12 on debit
        // and 13 on credit, are not.
        const int v = i % (perAccount * 2);  // some values mapped, some not
        rows.append({QDate(2006, 1, 1).addDays(i % 365), QString::number(i), QStringLiteral("Док"),
                     account(i), QString::number(v), QString::number(v + 1), QString(), QString(),
                     QString(), account(i + 1), QString::number(v), QString::number(v + 2),
                     QString(), QString(), QString(), 1, (i % 1000) / 10.0, QString(),
                     QStringLiteral("OPER%1").arg(i % 50), QStringLiteral("Проводка %1").arg(i)});
    }
    append(provPath, rows);

    wizard::CopyTemplate(QStringLiteral("1c_sbs.dbf"));
    rows.clear();
    for (int i = 0; i < accounts; ++i) {
        // sbs, teln_sbs, s_a1..5, teln_dict1..5, dict1_code..5
        rows.append({account(i), QStringLiteral("1.%1").arg(account(i).left(6)),
                     QStringLiteral("Сотрудники"), QStringLiteral("Номенклатура"), QString(),
                     QString(), QString(), QStringLiteral("Таб.номер"),
                     QStringLiteral("Номенклатура"), QString(), QString(), QString(),
                     QStringLiteral("EMP"), QStringLiteral("NOMEN")});
    }
    append(QDir(source).filePath(QStringLiteral("1c_sbs.dbf")), rows);

    wizard::CopyTemplate(QStringLiteral("1c_ap.dbf"));
    rows.clear();
    for (int i = 0; i < accounts; ++i) {
        for (int v = 0; v < perAccount; ++v) {
            // s_sbs, s_dict, s_val, s_name, teln_dict, dict_val, dict_name, dict_code
            rows.append({account(i), QStringLiteral("Сотрудники"), QString::number(v), QString(),
                         QStringLiteral("Таб.номер"), QStringLiteral("T%1").arg(v), QString(),
                         QStringLiteral("EMP")});
            rows.append({account(i), QStringLiteral("Номенклатура"), QString::number(v), QString(),
                         QStringLiteral("Номенклатура"), QStringLiteral("N%1").arg(v), QString(),
                         QStringLiteral("NOMEN")});
        }
    }
    append(QDir(source).filePath(QStringLiteral("1c_ap.dbf")), rows);
    // The row count is that of 1c_ap, the last table filled, so it must be read before rows is
    // cleared for the matcher.
    std::printf("fixture: %d postings, %d accounts, %d value rows written in %.2f s\n", postings,
                accounts, int(rows.size()), timer.elapsed() / 1000.0);

    if (!wizard::OpenDbfConnection(source))
        return 1;
    NoProgress progress;
    timer.restart();
    const bool ok = wizard::MakeProvFile(progress);
    const double seconds = timer.elapsed() / 1000.0;
    DbfFile out;
    out.open(QDir(source).filePath(QStringLiteral("1c_prov.dbf")));
    // The timer counts whole milliseconds, so a very small build can measure as zero; the rate is
    // then printed as 0 instead of being divided by it.
    std::printf("MakeProvFile: %s, %u records in %.2f s (%.0f postings/s)\n",
                ok ? "built" : "FAILED", out.recordCount(), seconds,
                seconds > 0 ? out.recordCount() / seconds : 0.0);

    // One statement per look-up, as before the value table was read once.
    const int sample = 500;
    timer.restart();
    // Each value asked for is below perAccount, so every look-up has a matching EMP row in 1c_ap.
    for (int i = 0; i < sample; ++i)
        wizard::GetDictValue(account(i), QString::number(i % perAccount), QStringLiteral("EMP"));
    // Kept in seconds: 1,000 ms for the 500 calls is 0.002, printed as 2.00 ms and projected to
    // 0.002 * 8 * 100,000 = 1,600 s.
    const double perCall = timer.elapsed() / 1000.0 / sample;
    std::printf("GetDictValue: %.2f ms per look-up; 8 look-ups per posting would take %.0f s "
                "for %d postings\n",
                perCall * 1000.0, perCall * 8 * postings, postings);
    // The builder's connection is closed and released before new tables are created in the same
    // folder and other connections work on it.
    if (s.cnnDbf)
        s.cnnDbf->close();
    s.cnnDbf.reset();

    // The matcher: every account of the postings in ps01 with two kinds of three
    // levels coded in acc_ap1C; a balance row per account.
    timer.restart();
    const QString ps01 = QDir(source).filePath(QStringLiteral("ps01.dbf"));
    DbfFile::create(ps01, {dbfField("code", 'C', 20), dbfField("subk1", 'C', 10),
                           dbfField("subk2", 'C', 10), dbfField("subk3", 'C', 10)},
                    0xC9);
    const QString correspondence = QDir(source).filePath(QStringLiteral("acc_ap1C.dbf"));
    DbfFile::create(correspondence, {dbfField("code1C", 'C', 10), dbfField("code", 'C', 10)}, 0xC9);
    const QString saldo = QDir(source).filePath(QStringLiteral("saldo.dbf"));
    DbfFile::create(saldo, {dbfField("Schet", 'C', 20), dbfField("TELN1", 'C', 10),
                            dbfField("TELN2", 'C', 10), dbfField("TELN3", 'C', 10)},
                    0xC9);
    rows.clear();
    QVector<QVector<QVariant>> balances;
    for (int i = 0; i < accounts; ++i) {
        // The empty second kind leaves levels 1 and 3 coded, the same two that the UPDATE sample
        // below writes on each side.
        rows.append({account(i), QStringLiteral("Сотр"), QString(), QStringLiteral("Ном")});
        // Only the account is given; append() pads the three TELN columns, which start without a
        // value.
        balances.append({account(i)});
    }
    append(ps01, rows);
    append(correspondence, {{QStringLiteral("Сотр"), QStringLiteral("EMP")},
                            {QStringLiteral("Ном"), QStringLiteral("NOMEN")}});
    append(saldo, balances);
    std::printf("matcher fixture written in %.2f s\n", timer.elapsed() / 1000.0);

    timer.restart();
    bool matched = true;
    try {
        wizard::MatchAnalyticsInFolder(source, true, true);
    } catch (const std::exception &error) {
        std::printf("matcher FAILED: %s\n", error.what());
        matched = false;
    }
    const double matchSeconds = timer.elapsed() / 1000.0;
    std::printf("MatchAnalyticsInFolder: %d postings and %d balances in %.2f s\n", postings,
                accounts, matchSeconds);

    // One UPDATE per record, as the matcher did before it worked in one pass.
    const int updates = qMin(postings, 100);
    timer.restart();
    {
        // The connection lives in its own block, so opening and releasing it both fall inside the
        // measured time and are spread over the updates.
        platform::DbfFolderConnection cnn(source);
        for (int r = 1; r <= updates; ++r) {
            cnn.execute(QStringLiteral("UPDATE prov_ki SET TELN_D1 = ?, TELN_D3 = ?, TELN_K1 = ?, "
                                       "TELN_K3 = ? WHERE RECNO() = ?"),
                        {QStringLiteral("EMP"), QStringLiteral("NOMEN"), QStringLiteral("EMP"),
                         QStringLiteral("NOMEN"), r});
        }
    }
    // For example, 100 updates in 2,000 ms make 0.02 s each, or 2,000 s for 100,000 postings;
    // against a single pass of 4 s that prints as 500 times.
    const double perUpdate = timer.elapsed() / 1000.0 / updates;
    std::printf("single-record UPDATE: %.1f ms each; one per posting would take %.0f s for %d "
                "postings (%.0f times the one pass)\n",
                perUpdate * 1000.0, perUpdate * postings, postings,
                matchSeconds > 0 ? perUpdate * postings / matchSeconds : 0.0);
    wizard::state().reset();
    // Success needs both the build and the matcher; the timings themselves never affect the exit
    // code.
    return ok && matched ? 0 : 1;
}
