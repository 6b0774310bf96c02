// The ПАРУС 4.40 stock analysis on inbase/mcbase05 fixtures: the whole report
// compared line by line, closed cards, a name with an apostrophe, item numbers
// past 16 bits, the opener, and a missing balance file.
#include "seams.h"
#include "toolsfixture.h"

#include "engine/enginestate.h"
#include "platform/programfolder.h"
#include "wizards/stockanalysis.h"
#include "wizards/wizard.h"

#include <QDate>
#include <QProgressBar>
#include <QStringDecoder>

using platform::PromptAnswer;
using platform::PromptButtons;
using platform::PromptIcon;

namespace {

// Sets up a scratch program folder for the report, a source folder with small card and balance
// tables, and a report opener that only records file names. The tests run AnalyzeStock on these
// and then check the report, the recorded names, the prompt or the progress bar. The source path
// and objProtokol are shared state, so SetUp sets them afresh.
class StockAnalysisTest : public ToolsTest {
protected:
    ScopedProgramFolder m_programFolder;  // reset when the test ends

    void SetUp() override
    {
        ToolsTest::SetUp();
        prog = path(QStringLiteral("prog"));
        QDir().mkpath(prog);
        m_programFolder.set(prog);
        state::engine().objProtokol.reset();
        folder = path(QStringLiteral("parus"));
        QDir().mkpath(folder);
        wizard::state().strSourcePath = folder;
        m_reportOpener.set([this](const QString &file) { opened << file; });
        const QVector<platform::DbfField> card{
            dbfField("nnum", 'N', 6), dbfField("nmol", 'C', 40), dbfField("odat", 'D', 8),
            dbfField("subs", 'C', 10), dbfField("gnum", 'N', 3), dbfField("inum", 'N', 6),
            dbfField("inam", 'C', 40)};
        // 40000 does not fit a signed 16-bit integer: 40000 - 65536 = -25536, the number in the
        // last balance row. A lookup that cut the number would match that row and lose the
        // missing-balance line. Item 8 is stored with inum 2 before 1, so the report's order
        // cannot simply be file order.
        writeDbf(folder + "/inbase.dbf", card,
                 {{{"nnum", 40000}, {"nmol", "Иванов"}, {"subs", "01/2-3"}, {"gnum", 5},
                   {"inum", 12}, {"inam", "Стол"}},
                  {{"nnum", 40000}, {"nmol", "Петров"}, {"odat", QDate(2024, 1, 1)},
                   {"subs", "01/2-3"}, {"gnum", 5}, {"inum", 13}, {"inam", "Закрыт"}},
                  {{"nnum", 7}, {"nmol", "О'Брайен"}, {"subs", "010"}, {"gnum", 1},
                   {"inum", 100}, {"inam", "Шкаф"}},
                  {{"nnum", 8}, {"nmol", "Сидоров"}, {"subs", "020"}, {"gnum", 2},
                   {"inum", 2}, {"inam", "Стул А"}},
                  {{"nnum", 8}, {"nmol", "Сидоров"}, {"subs", "020"}, {"gnum", 2},
                   {"inum", 1}, {"inam", "Стул Б"}}});
        // 40000 has a balance of 7232 (40000 as a 16-bit number): it must not match.
        writeDbf(folder + "/mcbase05.dbf",
                 {dbfField("nnum", 'N', 6), dbfField("name", 'C', 40), dbfField("subs", 'C', 10)},
                 {{{"nnum", 7}, {"name", "О'Брайен"}, {"subs", "010"}},
                  {{"nnum", 8}, {"name", "Сидоров"}, {"subs", "021"}},
                  {{"nnum", 8}, {"name", "Сидоров"}, {"subs", "020"}},
                  {{"nnum", -25536}, {"name", "Иванов"}, {"subs", "01/2-3"}}});
    }

    void TearDown() override
    {
        // The path points into this test's temporary folder, so it must not outlive the test in
        // the shared state.
        wizard::state().strSourcePath.clear();
        ToolsTest::TearDown();
    }

    // Turns CRLF into LF and drops the empty piece that split leaves after a final line break. An
    // unreadable report gives an empty list, which fails the comparison.
    QStringList reportLines() const
    {
        QFile file(prog + "/" + wizard::kStockReport);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QString textOf = QString::fromUtf8(file.readAll());
        textOf.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        QStringList lines = textOf.split(QLatin1Char('\n'));
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }

    QString prog;
    QString folder;
    QStringList opened;
    // The lambda set here writes to opened through this; being declared later, the seam is
    // destroyed before the list.
    ScopedSeam<std::function<void(const QString &)>> m_reportOpener{wizard::reportOpener()};
};

const QString kHyphens(66, QLatin1Char('-'));

}  // namespace

TEST(StockAnalysis, InventoryNumber)
{
    // The first result reads as 012 + 5 + 0012: separators dropped, three characters kept, the
    // item padded to four digits. The second is 0 + 12 + 4567: a short subaccount is not padded,
    // and a long item number keeps its last four digits.
    EXPECT_EQ(wizard::InventoryNumber("01/2-3", "5", "12"), "01250012");
    EXPECT_EQ(wizard::InventoryNumber("0", "12", "1234567"), "0124567");
}

TEST_F(StockAnalysisTest, ReportListsMissingBalancesAndDoubledSubaccounts)
{
    QProgressBar bar;
    wizard::AnalyzeStock(nullptr, &bar);
    prompt.verifyDone();
    const QString sp11(11, QLatin1Char(' '));
    // Петров's closed card has no balance either, yet it is not listed as missing. Item 8 has
    // balances on 020 and 021 and two cards, hence 2 x 2 = 4 lines, ordered by balance subaccount
    // and then by inventory number.
    const QStringList expected{
        "Анализ основных средств и остатков по ним в исходных файлах.",
        "",
        "Следующие ОС не перенесутся из-за отсутствия их в файле остатка",
        "или несовпадения наименования МОЛ в инв.карточке и в остатках ТЦМ",
        "Добавьте остатки по этим ОС вручную.",
        kHyphens,
        "Счет   Инв.номер   Наименование",
        kHyphens,
        "01/2-3 01250012    Стол",
        kHyphens,
        "",
        "Список ОС, которые задублируются на двух субсчетах.",
        "После конвертирования необходимо удалить лишние с каждого субсчета",
        kHyphens,
        "Счет в остатках |Счет в карточке |Инв.номер  | Наименование",
        kHyphens,
        "020" + sp11 + "020" + sp11 + "02020001    Стул Б",
        "020" + sp11 + "020" + sp11 + "02020002    Стул А",
        "021" + sp11 + "020" + sp11 + "02020001    Стул Б",
        "021" + sp11 + "020" + sp11 + "02020002    Стул А",
        kHyphens,
    };
    EXPECT_EQ(reportLines(), expected);
    EXPECT_EQ(opened, QStringList{prog + "/" + wizard::kStockReport});
    EXPECT_TRUE(bar.isHidden());
}

TEST_F(StockAnalysisTest, FailuresAreShownAndNothingIsOpened)
{
    QFile::remove(folder + "/mcbase05.dbf");
    prompt.expectAny(PromptAnswer::Ok);
    wizard::AnalyzeStock(nullptr, nullptr);
    ASSERT_EQ(prompt.shown().size(), 1);
    EXPECT_EQ(prompt.shown()[0].title, "Мастер");
    EXPECT_EQ(prompt.shown()[0].icon, PromptIcon::Critical);
    EXPECT_TRUE(prompt.shown()[0].text.startsWith(
        QStringLiteral("Ошибка при анализе исходных файлов. \n")));
    // The fixed prefix is 37 characters long, so a text of more than 40 must also carry some
    // detail of the error.
    EXPECT_GT(prompt.shown()[0].text.size(), 40);
    EXPECT_TRUE(opened.isEmpty());
    prompt.verifyDone();

    wizard::state().strSourcePath.clear();
    prompt.expect({QStringLiteral("Не указано расположение исходных файлов"),
                   QStringLiteral("Мастер"), PromptIcon::Exclamation, PromptButtons::Ok},
                  PromptAnswer::Ok);
    wizard::AnalyzeStock(nullptr, nullptr);
    EXPECT_TRUE(opened.isEmpty());
}

// Each pass steps the bar once per card item and person, from zero.
TEST_F(StockAnalysisTest, ProgressStepsThroughBothPasses)
{
    QProgressBar bar;
    QList<int> values;
    QObject::connect(&bar, &QProgressBar::valueChanged, [&values](int v) { values << v; });
    wizard::AnalyzeStock(nullptr, &bar);
    prompt.verifyDone();
    // The four open cards form three pairs of item and person, because both cards of item 8 belong
    // to Сидоров. The closed card would have made a fourth. A fresh bar stands at -1, so even the
    // first 0 is signalled.
    EXPECT_EQ(bar.maximum(), 3);
    EXPECT_EQ(values, (QList<int>{0, 1, 2, 3, 0, 1, 2, 3}));
}
