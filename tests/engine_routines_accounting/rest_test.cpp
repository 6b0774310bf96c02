// Account balances: SALDO rows through os_AddSaldo for analytic balances only,
// the source flag, the three results, and the failure question.
#include "routinefixture.h"

#include <QDate>

using platform::MemoryRecordset;
using platform::PromptAnswer;
using platform::PromptButtons;
using platform::PromptIcon;

namespace {

const QString kKind = QStringLiteral("Остатки по счетам (REST)");

// The order matters twice: a mapping's place becomes the field number in the object, and its
// number is the SELECT position. Both run 1 to 5 here, in step with the columns of restRows. SUM_D
// and SUM_K are fed by columns named SD and SK, so a message can be checked for which of the two
// names it uses.
QVector<Mapping> restMappings()
{
    return {{"SBS", 1}, {"MON", 2}, {"SUM_D", 3}, {"SUM_K", 4}, {"KOL", 5}};
}

// The date column's type is a parameter because the tests feed balances both ways: as real dates,
// written to SALDO as dd.MM.yyyy text, and as ready text such as "03.2024", which has to arrive
// unchanged.
MemoryRecordset restRows(QVector<QVector<QVariant>> rows, int dateType = platform::adDate)
{
    return MemoryRecordset({{"SBS", platform::adVarChar}, {"MON", dateType},
                            {"SD", platform::adDouble}, {"SK", platform::adDouble},
                            {"KOL", platform::adDouble}},
                           rows);
}

}  // namespace

class Rest : public RoutineTest {
protected:
    void SetUp() override
    {
        // The base SetUp skips the test when no destination is available, but that skip only
        // returns from the base method. Without the check that follows, the INSERT would still run
        // against a missing destination.
        RoutineTest::SetUp();
        if (IsSkipped())
            return;
        // Only these two codes can be found as accounts; 999 in the first test is left out on
        // purpose to get the "not found" result.
        exec("INSERT INTO s_accounts (code) VALUES ('101'), ('201')");
    }
};

TEST_F(Rest, AnalyticBalancesClearedThenAdded)
{
    // Three old rows, so that the clearing of mode 0 has a count to report and any row surviving
    // it would show up in the final query.
    exec("INSERT INTO saldo (account_link, restdate) VALUES (1, 'x'), (1, 'y'), (2, 'z')");
    const qint16 k = addObject("Остатки", kKind, "Аналитические остатки", 0, restMappings());
    object(k).setDescription("DOS");
    // Each row aims at one outcome: a code with blanks around it that is still found as 101, a
    // code without an account, a row refused although its account exists, and a row with Null
    // sums. The first also shows rounding, as 1234.565 is read back as 1234.57.
    MemoryRecordset rs = restRows({
        {" 101 ", QDate(2024, 1, 31), 1234.565, QVariant(), 2.5},
        {"999", QDate(2024, 1, 31), 1.0, 0.0, 0.0},
        {"201", QDate(1900, 1, 1), 0.0, 0.0, 0.0},
        {"201", QDate(2024, 2, 1), QVariant(), 7.25, QVariant()},
    });
    convert().ConvertToSaldo(rs, object(k), bar);
    EXPECT_EQ(protocol(), QStringList({
                              "Очистка приемника (SALDO)",
                              " OK! (3 зап. удалено)",
                              "",
                              "Запись № 1",
                              "",
                              "Добавляем аналит. остаток для субсчета: 101",
                              " OK! ",
                              "",
                              "Запись № 2",
                              "",
                              "Добавляем аналит. остаток для субсчета: 999",
                              "!!!Не добавлено. Не найден субсчет",
                              "",
                              "Запись № 3",
                              "",
                              "Добавляем аналит. остаток для субсчета: 201",
                              "!!!Не добавлено.",
                              "",
                              "Запись № 4",
                              "",
                              "Добавляем аналит. остаток для субсчета: 201",
                              " OK! ",
                          }));
    // Sums travel as numbers; a Null sum stays Null; the early date is empty text.
    EXPECT_EQ(rows("SELECT a.code, s.restdate, s.sum_d, s.sum_k, s.kol, s.dos FROM saldo s "
                   "JOIN s_accounts a ON a.link = s.account_link ORDER BY s.link"),
              QStringList({"101|31.01.2024|1234.57|NULL|2.5|1", "201|01.02.2024|NULL|7.25|NULL|1"}));
    // Progress counts source rows, not added ones: two of the four were turned down and the bar
    // still ends at 4.
    EXPECT_EQ(bar.value(), 4);
}

TEST_F(Rest, SourceFlagAndSubKinds)
{
    // The description must equal "DOS" exactly to give flag 1; lower case or a trailing blank
    // gives 0. The sub-kind is matched just as strictly, so a small first letter already means
    // that no balance is written. An empty saldo field stands for "no row at all".
    const struct {
        const char *description;
        const char *subKind;
        const char *saldo;  // what SALDO holds afterwards
    } cases[] = {
        {"DOS", "Аналитические остатки", "1"},
        {"dos", "Аналитические остатки", "0"},
        {"DOS ", "Аналитические остатки", "0"},
        {"", "Аналитические остатки", "0"},
        {"DOS", "Синтетические остатки", ""},
        {"DOS", "аналитические остатки", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.description) + " / " + c.subKind);
        // The objects are added in mode 1, which clears nothing, so the loop has to remove the
        // previous case's row itself.
        exec("DELETE FROM saldo");
        // The last two cases expect exactly two lines although earlier cases logged under the same
        // file name, so the check relies on this call giving each case an empty protocol.
        state::engine().objProtokol->setFileName(QStringLiteral("case.txt"));
        const qint16 k = addObject(QStringLiteral("O%1").arg(state::schema().nIObjectCount),
                                   kKind, QString::fromUtf8(c.subKind), 1, restMappings());
        object(k).setDescription(QString::fromUtf8(c.description));
        MemoryRecordset rs = restRows({{"101", "03.2024", 5.0, 0.0, 0.0}}, platform::adVarChar);
        convert().ConvertToSaldo(rs, object(k), bar);
        // Joining turns the result into one text: no rows give "", one row gives "1" or "0". A
        // second row would give something like "1,1" and fail too.
        EXPECT_EQ(rows("SELECT dos FROM saldo").join(','), QString::fromUtf8(c.saldo));
        // A row of another sub-kind is still counted and numbered in the protocol, but there is
        // neither an attempt to add it nor a message about it.
        if (QString::fromUtf8(c.saldo).isEmpty())
            EXPECT_EQ(protocol(), QStringList({"", "Запись № 1"}));
        else
            EXPECT_EQ(rows("SELECT restdate FROM saldo"), QStringList({"03.2024"}));
    }
}

TEST_F(Rest, FailuresAskAndNoEndsTheObject)
{
    // No mapping for KOL; a date text longer than RESTDATE on row 2.
    const qint16 k = addObject("Остатки", kKind, "Аналитические остатки", 1,
                               {{"SBS", 1}, {"MON", 2}, {"SUM_D", 3}, {"SUM_K", 4}});
    // Each row holds four values for five columns, in line with the missing KOL mapping. The
    // failure is about the mapping, so both rows meet the same one.
    MemoryRecordset rs = restRows({{"101", "01.2024", 1.0, 0.0}, {"101", "01.2024", 2.0, 0.0}},
                                  platform::adVarChar);
    const QString noKol = QStringLiteral("Нет поля источника для поля приемника \"KOL\"");
    // Builds the whole expected question, since text, title, icon and buttons are all compared.
    // The question puts a line break between the general text and the reason, while the protocol
    // line checked below joins them directly.
    auto box = [](const QString &text) {
        return platform::PromptRequest{QStringLiteral("Сбой при добавлении в SALDO.\n") + text
                                           + QStringLiteral("\nПродолжить"),
                                       QStringLiteral("Добавление в SALDO"), PromptIcon::Critical,
                                       PromptButtons::YesNo};
    };
    ScriptedPrompt prompt;
    // The answer Yes is what lets the run reach record 2; the second question, answered No, comes
    // from that record. An unasked question would be caught by verifyDone.
    prompt.expect(box(noKol), PromptAnswer::Yes);
    prompt.expect(box(noKol), PromptAnswer::No);
    convert().ConvertToSaldo(rs, object(k), bar);
    prompt.verifyDone();
    EXPECT_EQ(protocol(), QStringList({
                              "",
                              "Запись № 1",
                              "",
                              "Добавляем аналит. остаток для субсчета: 101",
                              "Сбой при добавлении в SALDO." + noKol,
                              "",
                              "Запись № 2",
                              "",
                              "Добавляем аналит. остаток для субсчета: 101",
                              "Сбой при добавлении в SALDO." + noKol,
                          }));
    // A row missing one of its values is never sent with a Null in its place.
    EXPECT_EQ(rows("SELECT count(*) FROM saldo"), QStringList({"0"}));
}

TEST_F(Rest, NoRowsStillClears)
{
    exec("INSERT INTO saldo (account_link) VALUES (1)");
    // The sub-kind is one that adds no balances, and there are no rows either. The clearing
    // depends on mode 0 alone and happens before any row is looked at.
    const qint16 k = addObject("Остатки", kKind, "Синтетические остатки", 0, restMappings());
    MemoryRecordset rs = restRows({});
    convert().ConvertToSaldo(rs, object(k), bar);
    EXPECT_EQ(protocol(), QStringList({"Очистка приемника (SALDO)", " OK! (1 зап. удалено)"}));
    EXPECT_EQ(rows("SELECT count(*) FROM saldo"), QStringList({"0"}));
}

// A value its parameter cannot take names the source column it came from.
TEST_F(Rest, ARefusedValueNamesItsSourceColumn)
{
    const qint16 k = addObject("Остатки", kKind, "Аналитические остатки", 1, restMappings());
    // The text sits in a column declared as a number, so the conversion to the parameter's type is
    // what fails, before anything is sent.
    MemoryRecordset rs = restRows({{"101", QDate(2024, 1, 31), "много", 0.0, 0.0}});
    // The message has to carry both names, the parameter SUM_D and the source column SD, because a
    // maintainer of the source data knows only the second.
    const QString refused =
        QStringLiteral("Параметр SUM_D: значение \"много\" не является числом (столбец источника SD)");
    ScriptedPrompt prompt;
    prompt.expect({QStringLiteral("Сбой при добавлении в SALDO.\n") + refused
                       + QStringLiteral("\nПродолжить"),
                   QStringLiteral("Добавление в SALDO"), PromptIcon::Critical,
                   PromptButtons::YesNo},
                  PromptAnswer::Yes);
    convert().ConvertToSaldo(rs, object(k), bar);
    prompt.verifyDone();
    EXPECT_TRUE(protocol().contains("Сбой при добавлении в SALDO." + refused));
    // Answering Yes means going on to the next row, not writing the refused one without its bad
    // value.
    EXPECT_EQ(rows("SELECT count(*) FROM saldo"), QStringList({"0"}));
}
