// The balance file: rest.dbf merged from small balance files, the protocol's
// lines, and the messages for a missing folder, chart or template and for a
// damaged balance file or a value rest.dbf cannot hold.
#include "seams.h"
#include "dbftables.h"
#include "../engine_servicetools/servicefixture.h"

#include "engine/restfile.h"
#include "platform/apperror.h"
#include "dbf/dbffolderconnection.h"
#include "platform/programfolder.h"

#include <QTextStream>

using platform::AppError;
using platform::DbfField;
using platform::DbfFile;
using platform::PromptAnswer;
using platform::PromptButtons;
using platform::PromptIcon;
using platform::PromptRequest;

namespace {

// Creates the table and appends the rows one at a time, each encoded with every value flagged. A
// row therefore gives one value per field, in field order. With no rows it leaves a table of
// structure only, which is how the template rest.dbf is made.
void writeTable(const QString &path, const QVector<DbfField> &fields,
                const QList<QVector<QVariant>> &rows)
{
    DbfFile::create(path, fields, 0x65);
    DbfFile dbf;
    dbf.open(path);
    for (const QVector<QVariant> &row : rows)
        dbf.appendRecords({dbf.encodeRecord(row, QVector<bool>(row.size(), true))});
}

// Returns the records in file order, so the tests can check the order in which the subaccounts
// were merged as well as the values.
QList<QVector<QVariant>> readTable(const QString &path)
{
    DbfFile dbf;
    dbf.open(path);
    QList<QVector<QVariant>> rows;
    for (quint32 r = 0; r < dbf.recordCount(); ++r)
        rows.append(dbf.record(r));
    return rows;
}

// The final newline is cut off before splitting, so that last() is the last written line and not
// an empty string: "a\nb\n" gives two entries, not three. A file that cannot be opened gives an
// empty list, so check for that before taking an element.
QStringList lines(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QString text = QString::fromUtf8(f.readAll());
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text.split(QLatin1Char('\n'));
}

const PromptRequest kDone = {QStringLiteral("Файл остатков rest.dbf сформирован успешно"),
                             QStringLiteral("Сообщение"), PromptIcon::Information,
                             PromptButtons::Ok};

// The message box expected for every fault that stops the build; only the text differs from case
// to case.
PromptRequest failure(const QString &text)
{
    return {text, QStringLiteral("Внимание"), PromptIcon::Critical, PromptButtons::Ok};
}

// Lays out a program folder with the template in Source/ and a source folder with a chart of three
// subaccounts: 01 has a balance file with two rows, 02 has one with a single row, 03 has none.
class RestFileTest : public ServiceToolTest {
protected:
    ScopedProgramFolder m_programFolder;  // reset when the test ends

    // Must stay repeatable, because the failure test calls it again before each of its cases to
    // restore what the previous case spoiled. That is why it writes every input file anew instead
    // of relying on what is there.
    void SetUp() override
    {
        ServiceToolTest::SetUp();
        form();
        prog = path(QStringLiteral("prog"));
        QDir().mkpath(prog + QStringLiteral("/Source"));
        // The build takes the template from Source/ under this folder and writes the protocol
        // here, so the folder has to be set before any build.
        m_programFolder.set(prog);
        // NAME is 8 characters wide here but 12 in the balance file of 01. "Первая" and "Вторая",
        // 6 characters each, fit both; the failure test uses the difference for a name that does
        // not.
        writeTable(prog + QStringLiteral("/Source/rest.dbf"),
                   {dbfField("SBS", 'C', 10), dbfField("MON", 'D', 8), dbfField("SUM_D", 'N', 12, 2),
                    dbfField("SUM_K", 'N', 12, 2), dbfField("KOL", 'N', 10, 3), dbfField("NAME", 'C', 8)},
                   {});
        src = path(QStringLiteral("src"));
        QDir().mkpath(src);
        // The codes are stored out of order and 01 has blanks around it. The tests expect 01, 02,
        // 03 with no blanks, so the build has to sort and trim them.
        writeTable(src + QStringLiteral("/g_s_0001.dbf"), {dbfField("SBS", 'C', 8)},
                   {{QStringLiteral("02")}, {QStringLiteral("  01 ")}, {QStringLiteral("03")}});
        // 01: one-column and debit/credit balances of March, year-end debit/credit.
        writeTable(src + QStringLiteral("/a_gs01.dbf"),
                   {dbfField("OS03", 'N', 10, 2), dbfField("OSD03", 'N', 10, 2),
                    dbfField("OSK03", 'N', 10, 2), dbfField("KO03", 'N', 8, 1),
                    dbfField("OSD13", 'N', 10, 2), dbfField("OSK13", 'N', 10, 2),
                    dbfField("KO13", 'N', 8, 1), dbfField("name", 'C', 12)},
                   {{10.5, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, QStringLiteral("Первая")},
                    {-7.25, 0.0, 0.0, 1.5, 8.0, 9.0, 0.0, QStringLiteral("Вторая")}});
        // 02: debit/credit of March only; no name.
        writeTable(src + QStringLiteral("/Z_GS02.DBF"),
                   {dbfField("OSD03", 'N', 10, 2), dbfField("OSK03", 'N', 10, 2)}, {{11.0, 12.0}});
        protocolPath = prog + QStringLiteral("/rest_protocol.txt");
    }

    void TearDown() override
    {
        ServiceToolTest::TearDown();
    }

    // The date goes by reference because the build may change it: 31 December 2024 comes back as 1
    // January 2025. Callers need a variable of their own, not a constant.
    void build(QDate &date) { BuildRestFile(date, src, QStringLiteral("rest_protocol.txt")); }

public:
    // Public because the lambdas of the failure test reach these through a RestFileTest reference,
    // which C++ does not allow for protected members from within a derived test class.
    QString prog;
    QString src;
    QString protocolPath;
};

}  // namespace

// The month picks the columns: 15 March reads OS03, OSD03, OSK03 and KO03, and 31 December reads
// the columns numbered 13. A column the balance file lacks gives 0, so 02, which has no KO03, gets
// a quantity of 0.
TEST_F(RestFileTest, MergesTheBalanceFilesOfTheDatesMonth)
{
    struct Case {
        QDate date;
        // The date expected both in the MON column and in the caller's variable after the run.
        QDate mon;
        QList<QVector<QVariant>> rows;
    };
    const QDate march(2024, 3, 15);
    const QDate newYear(2025, 1, 1);
    const QList<Case> cases = {
        // OS03 wins over OSD03/OSK03 and sets sum_k to 0; 02 has no OS03.
        {march, march,
         {{QStringLiteral("01"), march, 10.5, 0.0, 3.0, QStringLiteral("Первая")},
          {QStringLiteral("01"), march, -7.25, 0.0, 1.5, QStringLiteral("Вторая")},
          {QStringLiteral("02"), march, 11.0, 12.0, 0.0, QVariant(QStringLiteral(""))}}},
        // 31 December: the year-end columns; 02 has none of them, so zeros.
        {QDate(2024, 12, 31), newYear,
         {{QStringLiteral("01"), newYear, 4.0, 5.0, 6.0, QStringLiteral("Первая")},
          {QStringLiteral("01"), newYear, 8.0, 9.0, 0.0, QStringLiteral("Вторая")},
          {QStringLiteral("02"), newYear, 0.0, 0.0, 0.0, QVariant(QStringLiteral(""))}}},
        // 30 December: month 12, which no file has; the date stays.
        {QDate(2024, 12, 30), QDate(2024, 12, 30),
         {{QStringLiteral("01"), QDate(2024, 12, 30), 0.0, 0.0, 0.0, QStringLiteral("Первая")},
          {QStringLiteral("01"), QDate(2024, 12, 30), 0.0, 0.0, 0.0, QStringLiteral("Вторая")},
          {QStringLiteral("02"), QDate(2024, 12, 30), 0.0, 0.0, 0.0,
           QVariant(QStringLiteral(""))}}},
    };
    for (const Case &c : cases) {
        // Each run rebuilds rest.dbf: only its own rows remain.
        prompt.expect(kDone, PromptAnswer::Ok);
        // A copy, since the case is constant and the build may move the date.
        QDate date = c.date;
        build(date);
        EXPECT_EQ(date, c.mon);
        const QList<QVector<QVariant>> rows = readTable(src + QStringLiteral("/rest.dbf"));
        // Stops the test on a wrong count, because the loop below indexes both lists by the same
        // row number.
        ASSERT_EQ(rows.size(), c.rows.size()) << c.date.toString().toStdString();
        for (int r = 0; r < rows.size(); ++r) {
            ASSERT_EQ(rows[r].size(), 6);
            EXPECT_EQ(rows[r][0].toString(), c.rows[r][0].toString());
            EXPECT_EQ(rows[r][1].toDate(), c.rows[r][1].toDate());
            // Fields 2 to 4 are the two sums and the quantity, compared as floating-point numbers;
            // the subaccount, date and name are compared exactly.
            for (int f = 2; f < 5; ++f)
                EXPECT_DOUBLE_EQ(rows[r][f].toDouble(), c.rows[r][f].toDouble())
                    << c.date.toString().toStdString() << " row " << r << " field " << f;
            // Compared as text, so an empty name matches whether the reader returns it as null or
            // as an empty string.
            EXPECT_EQ(rows[r][5].toString(), c.rows[r][5].toString());
        }
        prompt.verifyDone();
    }
}

// A subaccount without a balance file is not a fault: 03 is noted as not found, the run still ends
// with the success message, and the totals add up as 3 = 2 + 1.
TEST_F(RestFileTest, ProtocolListsEverySubaccount)
{
    prompt.expect(kDone, PromptAnswer::Ok);
    QDate date(2024, 3, 1);
    build(date);
    QStringList got = lines(protocolPath);
    ASSERT_FALSE(got.isEmpty());
    // What stands between the brackets is not compared. The heading is checked by its two ends
    // only and then removed, so that the rest can be compared line by line.
    EXPECT_TRUE(got[0].startsWith(
        QStringLiteral("Протокол формирования файла остатка rest.dbf (")));
    EXPECT_TRUE(got[0].endsWith(QLatin1Char(')')));
    got.removeFirst();
    const QString stars(53, QLatin1Char('*'));
    // These are 32 lines, 33 with the heading. Z_GS02.DBF is expected under the mask ?_gs02.dbf,
    // so the search must ignore letter case, and the protocol must show the name as it is on disk.
    const QStringList expected = {
        QString(), QStringLiteral("Создаем соединение с ") + src, QStringLiteral(" OK! "),
        QString(), QStringLiteral("Открываем  файл плана счетов g_s_0001.dbf"),
        QStringLiteral(" OK!  (3 зап.)"),
        QString(), QStringLiteral("Копирование файла rest.dbf из Source"),
        QStringLiteral("Открываем rest.dbf"), QStringLiteral(" OK!  (0 зап.)"),
        QString(), QStringLiteral("Субсчет: 01"), QStringLiteral("Поиск по маске: ?_gs01.dbf"),
        QStringLiteral("Файл найден: a_gs01.dbf"), QStringLiteral("Открываем файл: a_gs01.dbf"),
        QStringLiteral(" OK!  (2 зап.)"),
        QString(), QStringLiteral("Субсчет: 02"), QStringLiteral("Поиск по маске: ?_gs02.dbf"),
        QStringLiteral("Файл найден: Z_GS02.DBF"), QStringLiteral("Открываем файл: Z_GS02.DBF"),
        QStringLiteral(" OK!  (1 зап.)"),
        QString(), QStringLiteral("Субсчет: 03"), QStringLiteral("Поиск по маске: ?_gs03.dbf"),
        QStringLiteral("!!!Файл не найден"),
        QString(), stars, QStringLiteral("Всего субсчетов: 3"),
        QStringLiteral("Найдено: 2 файла(ов)"), QStringLiteral("Не найдено: 1 файла(ов)"), stars,
    };
    EXPECT_EQ(got, expected);
}

TEST_F(RestFileTest, FailuresAreProtocolledAndShown)
{
    // The messages the readers give for each fault.
    auto errorOf = [](const std::function<void()> &action) {
        try {
            action();
        } catch (const AppError &error) {
            return error.description();
        }
        // Reached when the action did not fail. The empty text is caught by the assertion in the
        // loop below, so a case that spoils nothing cannot pass.
        return QString();
    };
    // One fault: spoil damages the freshly laid out files, and message then works out the expected
    // text from the damaged state, so it has to run second.
    struct Case {
        const char *what;
        std::function<void(RestFileTest &)> spoil;
        std::function<QString(RestFileTest &)> message;
    };
    const QList<Case> cases = {
        {"missing folder", [](RestFileTest &t) { QDir(t.src).removeRecursively(); },
         [&](RestFileTest &t) {
             // Constructing the connection is enough to fail when the folder is gone.
             return errorOf([&] { platform::DbfFolderConnection c(t.src); });
         }},
        {"missing chart", [](RestFileTest &t) { QFile::remove(t.src + "/g_s_0001.dbf"); },
         [&](RestFileTest &t) {
             // Here the folder exists, so the connection opens and it is the query on the chart
             // that fails.
             return errorOf([&] {
                 platform::DbfFolderConnection c(t.src);
                 c.openRecordset(QStringLiteral("SELECT * FROM g_s_0001 ORDER BY sbs"));
             });
         }},
        {"missing template",
         [](RestFileTest &t) { QFile::remove(t.prog + "/Source/rest.dbf"); },
         [](RestFileTest &t) {
             // Written out in full, unlike the other cases, whose texts are taken from the reader.
             return QStringLiteral("Не найден шаблон файла остатков: ") + t.prog +
                    QStringLiteral("/Source/rest.dbf");
         }},
        {"damaged balance file",
         [](RestFileTest &t) { writeBytes(t.src + "/Z_GS02.DBF", QByteArray("\x03garbage", 8)); },
         [&](RestFileTest &t) {
             // The spoiled file holds 8 bytes, fewer than the 32 of a dbf file's fixed header, so
             // it already fails on opening.
             return errorOf([&] {
                 DbfFile f;
                 f.open(t.src + "/Z_GS02.DBF");
             });
         }},
        {"name longer than the rest.dbf field",
         [](RestFileTest &t) {
             // The name has 11 characters: it fits the 12 of this source field but not the 8 of
             // NAME in the template, so the fault arises only when the row is written to rest.dbf.
             writeTable(t.src + "/a_gs01.dbf", {dbfField("NAME", 'C', 12)},
                        {{QStringLiteral("длинное имя")}});
         },
         [&](RestFileTest &t) {
             // Encodes the same name against a copy of the template, with only the sixth value,
             // NAME, flagged.
             return errorOf([&] {
                 QFile::copy(t.prog + "/Source/rest.dbf", t.src + "/rest.dbf");
                 DbfFile f;
                 f.open(t.src + "/rest.dbf");
                 f.encodeRecord({QVariant(), QVariant(), QVariant(), QVariant(), QVariant(),
                                 QStringLiteral("длинное имя")},
                                {false, false, false, false, false, true});
             });
         }},
    };
    for (const Case &c : cases) {
        // Called by hand on top of the framework's own call. Without it the second case would
        // start with the source folder the first one removed.
        SetUp();
        c.spoil(*this);
        const QString message = c.message(*this);
        ASSERT_FALSE(message.isEmpty()) << c.what;
        prompt.expect(failure(message), PromptAnswer::Ok);
        QDate date(2024, 3, 1);
        build(date);
        prompt.verifyDone();
        // The fault's message must also close the protocol, with no totals after it.
        EXPECT_EQ(lines(protocolPath).last(), message) << c.what;
        // Rows written before the fault stay: subaccount 01 precedes the damaged 02.
        if (QByteArray(c.what) == "damaged balance file") {
            EXPECT_EQ(readTable(src + QStringLiteral("/rest.dbf")).size(), 2);
        }
    }
}

#include "ui/frmrest.h"

#include <QComboBox>
#include <QLineEdit>

// Drives one dialog through three presses of OK: without a folder, with an impossible date, and
// with valid input. What one step sets stays for the next.
TEST_F(RestFileTest, DialogNeedsAFolderAndAValidDate)
{
    frmRest dialog;
    EXPECT_EQ(dialog.fldDate->text(), QStringLiteral("01"));
    EXPECT_EQ(dialog.cmbMonth->currentData().toInt(), QDate::currentDate().month());
    EXPECT_EQ(dialog.fldYear->text(), QString::number(QDate::currentDate().year()));
    EXPECT_EQ(dialog.strProtFile, QStringLiteral("файл_остатков.txt"));

    // No folder: a warning, nothing built.
    prompt.expect({QStringLiteral("Укажите расположение исходных файлов"),
                   QStringLiteral("Внимание"), PromptIcon::Exclamation, PromptButtons::Ok},
                  PromptAnswer::Ok);
    dialog.btnOK_Click();
    prompt.verifyDone();
    EXPECT_FALSE(QFile::exists(src + QStringLiteral("/rest.dbf")));

    dialog.strRestFolder = src;
    // The 31 also serves the last step, where it makes 31 December 2024.
    dialog.fldDate->setText(QStringLiteral("31"));
    dialog.cmbMonth->setCurrentIndex(1);  // February has no 31st
    prompt.expect(failure(QStringLiteral("Type mismatch")), PromptAnswer::Ok);
    dialog.btnOK_Click();
    prompt.verifyDone();
    EXPECT_FALSE(QFile::exists(src + QStringLiteral("/rest.dbf")));

    // List indexes count from 0, so 11 is December, while the item's data checked above is the
    // month number itself.
    dialog.cmbMonth->setCurrentIndex(11);
    dialog.fldYear->setText(QStringLiteral("2024"));
    prompt.expect(kDone, PromptAnswer::Ok);
    dialog.btnOK_Click();
    prompt.verifyDone();
    const QList<QVector<QVariant>> rows = readTable(src + QStringLiteral("/rest.dbf"));
    // Two rows of subaccount 01 and one of 02; 03 has no file and adds none.
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0][1].toDate(), QDate(2025, 1, 1));
    // The same 33 lines as in the protocol test, heading included, since the chart and balance
    // files are the same; only the protocol's name comes from the dialog.
    EXPECT_EQ(lines(prog + QStringLiteral("/файл_остатков.txt")).size(), 33);
}

namespace {

// The template the build writes into Source/ beside the test program.
QString installedRestTemplate()
{
    platform::setProgramFolder(QString());
    return QDir(platform::programFolder()).filePath(QStringLiteral("Source/rest.dbf"));
}

}  // namespace

// The whole list of names is compared, letter case included, so a field added to the template or
// renamed in it fails here.
TEST(RestTemplate, InstalledTemplateStartsWithTheFiveBalanceFields)
{
    DbfFile dbf;
    ASSERT_NO_THROW(dbf.open(installedRestTemplate()));
    EXPECT_EQ(dbf.recordCount(), 0u);
    QStringList names;
    for (const DbfField &f : dbf.fields())
        names << f.name;
    EXPECT_EQ(names, (QStringList{"SBS", "MON", "sum_d", "sum_k", "kol"}));
    EXPECT_EQ(dbf.fields()[0].type, 'C');
    EXPECT_EQ(dbf.fields()[1].type, 'D');
    for (int f = 2; f < 5; ++f)
        EXPECT_EQ(dbf.fields()[f].type, 'N') << f;
}

// Shows that the build also works with a template that has lower-case sum fields and no NAME: the
// names in the balance file of 01 are then simply left out.
TEST_F(RestFileTest, MergesIntoTheInstalledTemplate)
{
    const QString installed = installedRestTemplate();
    // Has to follow installedRestTemplate(), which moved the program folder away from prog.
    m_programFolder.set(prog);
    // QFile::copy does not overwrite, so the six-field template written by SetUp has to go first.
    QFile::remove(prog + QStringLiteral("/Source/rest.dbf"));
    ASSERT_TRUE(QFile::copy(installed, prog + QStringLiteral("/Source/rest.dbf")));
    prompt.expect(kDone, PromptAnswer::Ok);
    QDate date(2024, 3, 15);
    build(date);
    prompt.verifyDone();
    const QList<QVector<QVariant>> rows = readTable(src + QStringLiteral("/rest.dbf"));
    // The same balances as the March case above. The date variable can stand for MON because the
    // build leaves a date in mid-March as it is.
    const QList<QVector<QVariant>> wanted = {
        {QStringLiteral("01"), date, 10.5, 0.0, 3.0},
        {QStringLiteral("01"), date, -7.25, 0.0, 1.5},
        {QStringLiteral("02"), date, 11.0, 12.0, 0.0},
    };
    ASSERT_EQ(rows.size(), wanted.size());
    for (int r = 0; r < rows.size(); ++r) {
        ASSERT_EQ(rows[r].size(), 5);
        EXPECT_EQ(rows[r][0].toString(), wanted[r][0].toString());
        EXPECT_EQ(rows[r][1].toDate(), wanted[r][1].toDate());
        for (int f = 2; f < 5; ++f)
            EXPECT_DOUBLE_EQ(rows[r][f].toDouble(), wanted[r][f].toDouble()) << r << " " << f;
    }
}
