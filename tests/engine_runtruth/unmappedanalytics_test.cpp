// A chart of accounts whose sub-accounts carry only some of their analytics: the
// analytics no source column carries go empty, said once in the object's
// protocol; every sub-account is written, and the balances of the same run find
// them.
#include "runtruthfixture.h"

#include "dbftables.h"

#include <QRegularExpression>

// Runs the converter over small DBF tables where some analytics of a chart of accounts have no
// source column, and checks the destination tables, the closing summary and the object protocols
// against one another. Each test writes its source with writeTable, derives the editor mappings
// from the same column list, makes its objects and calls run() once. The column list therefore
// fixes both the file layout and the mapping, and the expected counts follow from it and the rows.
// An answer to an expected question is queued before run().
TEST_F(RunTruthTest, SubAccountsWithTwoOfSevenAnalyticsAreWrittenAndTheirBalancesFound)
{
    // Only two of the seven analytics get a column. Their codes are split before the digit because
    // a hex escape takes in every hex digit after it: unsplit, the 9F and the 1 would be read as
    // one escape.
    const QVector<Column> accounts = {
        {dbfField("CODE", 'C', 10), "CODE", prCode}, {dbfField("TASK", 'C', 10), "OBJECT_TASK"},
        {dbfField("NAME", 'C', 20), "NAME", prName}, {dbfField("TYPE", 'C', 1), "OBJECT_TYPE"},
        {dbfField("KSU", 'N', 1), "KSU"},            {dbfField("ORD", 'N', 3), "ORDERS"},
        {dbfField("ZAB", 'N', 1), "ZABALANS"},       {dbfField("AP1", 'C', 10), "A\xD0\x9F" "1"},
        {dbfField("AP2", 'C', 10), "A\xD0\x9F" "2"}};
    QVector<QVector<QVariant>> accountRows;
    QVector<QVector<QVariant>> balanceRows;
    for (int i = 1; i <= 3; ++i) {
        const QString code = QStringLiteral("302%1").arg(i);
        // Accounts 3021 to 3023 all fill the first analytic; the second account leaves the other
        // one empty. That gives 3 + 2 = 5 filled values over three rows.
        accountRows.append({code, "T", QStringLiteral("Счет %1").arg(i), "A", 0, i, 0,
                            QStringLiteral("KBK"), i == 2 ? QString() : QStringLiteral("EKR")});
        // The balance names its account by the same code as the chart row, so it can be linked
        // only once that account is written.
        balanceRows.append({code, "01.01.2024", 100 * i, 0, i});
    }
    writeTable(QStringLiteral("ACC"), accounts, accountRows);
    const QVector<Column> balances = {{dbfField("SBS", 'C', 10), "SBS"},
                                      {dbfField("MON", 'C', 10), "MON"},
                                      {dbfField("SD", 'N', 12, 2), "SUM_D"},
                                      {dbfField("SK", 'N', 12, 2), "SUM_K"},
                                      {dbfField("KOL", 'N', 10, 3), "KOL"}};
    writeTable(QStringLiteral("REST"), balances, balanceRows);

    // Builds the mappings from the list that laid out the file, so field names cannot drift apart.
    // A column listed without a role passes on the default role of Column.
    auto mappingsOf = [](const QVector<Column> &columns) {
        QList<EditorMapping> mappings;
        for (const Column &column : columns)
            mappings.append({column.code, column.field.name, quint8(column.role)});
        return mappings;
    };
    // A new object goes first in the list: the chart, made last, runs first.
    const qint16 rest = makeEditorObject(
        {QStringLiteral("Остатки"), {QDir(sourceFolder()).filePath(QStringLiteral("REST.dbf"))},
         ObjectGroup::Rest, QStringLiteral("Аналитические остатки"), 1,
         QStringLiteral("Аналитические остатки"), mappingsOf(balances), {}});
    object(rest).setCMode(1);
    const qint16 chart = makeEditorObject(
        {QStringLiteral("Счета"), {QDir(sourceFolder()).filePath(QStringLiteral("ACC.dbf"))},
         ObjectGroup::Accounts, QStringLiteral("Субсчета"), 1, QStringLiteral("Субсчета"),
         mappingsOf(accounts), {}});
    object(chart).setCMode(1);

    ScriptedPrompt prompt;  // no question is expected
    run();
    prompt.verifyDone();

    EXPECT_EQ(count(QStringLiteral("s_accounts")), 3);
    // Three values of the first analytic and two of the second. Neither the empty value nor the
    // five unmapped analytics add a row.
    EXPECT_EQ(count(QStringLiteral("s_accounts_ap")), 5);
    EXPECT_EQ(count(QStringLiteral("saldo")), 3);
    // The join drops a balance whose link matches no account, so a count still at 3 shows that
    // each balance found one.
    EXPECT_EQ(count(QStringLiteral("saldo s JOIN s_accounts a ON a.link = s.account_link")), 3);
    // The chart's line comes first, which also confirms that it ran before the balances that need
    // its accounts.
    EXPECT_EQ(closing().toStdString(),
              "Процесс конвертирования завершен\n"
              "Счета: прочитано 3, записано 3, отказано 0\n"
              "Остатки: прочитано 3, записано 3, отказано 0");

    const QString file = contentOf(QStringLiteral("Счета.txt"));
    const QString note = QStringLiteral(
        "Аналитики A\u041F3, A\u041F4, A\u041F5, A\u041F6, A\u041F7 не сопоставлены полям "
        "источника: передаются пустыми\n");
    EXPECT_EQ(file.count(note), 1) << file.toStdString();
    // The note itself names five analytics, 3 to 7. A total of five in the whole protocol means
    // that no other line mentions one, whether mapped or not.
    EXPECT_EQ(file.count(QStringLiteral("A\u041F")), 5) << file.toStdString();
    EXPECT_FALSE(file.contains(QStringLiteral("Сбой"))) << file.toStdString();
    EXPECT_EQ(file.count(QStringLiteral("Добавление субсчета в ACCOUNTS: ")), 3);
    // MultilineOption lets ^ and $ match at each line, so only lines consisting of the mark alone
    // are counted, one per account.
    EXPECT_EQ(file.count(QRegularExpression(QStringLiteral("^ OK! $"),
                                            QRegularExpression::MultilineOption)),
              3)
        << file.toStdString();
    EXPECT_FALSE(contentOf(QStringLiteral("Остатки.txt")).contains(QStringLiteral("!!!")));
}

// A mapped analytic whose value cannot be read still fails its row: only an
// analytic no column carries goes empty.
TEST_F(RunTruthTest, AMappedAnalyticThatCannotBeReadStillFailsItsRow)
{
    // The analytic's column is 40 wide, more than the 30 characters the converter accepts, so the
    // source can hold a value that is too long.
    const QVector<Column> accounts = {{dbfField("CODE", 'C', 10), "CODE", prCode},
                                      {dbfField("TASK", 'C', 10), "OBJECT_TASK"},
                                      {dbfField("NAME", 'C', 20), "NAME", prName},
                                      {dbfField("TYPE", 'C', 1), "OBJECT_TYPE"},
                                      {dbfField("KSU", 'N', 1), "KSU"},
                                      {dbfField("ORD", 'N', 3), "ORDERS"},
                                      {dbfField("ZAB", 'N', 1), "ZABALANS"},
                                      {dbfField("AP1", 'C', 40), "A\xD0\x9F" "1"}};
    // The first row carries 31 characters, one over the limit; the second is valid and shows
    // whether the run goes on.
    writeTable(QStringLiteral("ACC"), accounts,
               {{"1", "T", "a", "A", 0, 1, 0, QString(31, QLatin1Char('x'))},
                {"2", "T", "b", "A", 0, 2, 0, QStringLiteral("KBK")}});
    QList<EditorMapping> mappings;
    for (const Column &column : accounts)
        mappings.append({column.code, column.field.name, quint8(column.role)});
    const qint16 chart = makeEditorObject(
        {QStringLiteral("Счета"), {QDir(sourceFolder()).filePath(QStringLiteral("ACC.dbf"))},
         ObjectGroup::Accounts, QStringLiteral("Субсчета"), 1, QStringLiteral("Субсчета"),
         mappings, {}});
    object(chart).setCMode(1);

    ScriptedPrompt prompt;
    // Yes lets the run continue past the refused row to the second one.
    prompt.expectAny(platform::PromptAnswer::Yes);
    run();
    // Stops here if no question was shown, since first() below needs an element.
    ASSERT_EQ(prompt.shown().size(), 1);
    EXPECT_TRUE(prompt.shown().first().text.contains(QStringLiteral("Параметр AP1: значение "
                                                                    "длиннее 30 симв. (31)")))
        << prompt.shown().first().text.toStdString();
    EXPECT_EQ(count(QStringLiteral("s_accounts")), 1);
    EXPECT_TRUE(closing().contains(QStringLiteral("Счета: прочитано 2, записано 1, отказано 1")))
        << closing().toStdString();
    const QString file = contentOf(QStringLiteral("Счета.txt"));
    // Only the end of the note is matched, because the list before it differs from the test above:
    // one mapped analytic leaves six unmapped.
    EXPECT_EQ(file.count(QStringLiteral(" не сопоставлены полям источника: передаются пустыми\n")),
              1)
        << file.toStdString();
}
