// The SQL page: keyword colouring, the generator command and the preview of
// the rows on a DBF folder and on the source server.
#include "editorfixture.h"

#include "platform/apperror.h"
#include "platform/connection.h"
#include "ui/editors/previewrowsmodel.h"
#include "scratchdestination.h"

#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QCoreApplication>
#include <QPointer>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>
#include <QTextCursor>
#include <QTextEdit>

namespace {

using Ranges = QList<QPair<int, int>>;

// The characters of rtb coloured navy, as a string of '^' and '.'.
QString navyMarks(QTextEdit *rtb)
{
    // Reads the formats stored in the document itself, one mark for each character. With the
    // cursor at i + 1, charFormat() describes the character before it, which is character i.
    // "select x" with a coloured keyword gives "^^^^^^..".
    QString marks;
    const QString text = rtb->toPlainText();
    for (int i = 0; i < text.size(); ++i) {
        QTextCursor cursor(rtb->document());
        cursor.setPosition(i);
        cursor.setPosition(i + 1, QTextCursor::KeepAnchor);
        marks.append(cursor.charFormat().foreground().color() == QColor(0, 0, 0x80)
                         ? QLatin1Char('^')
                         : QLatin1Char('.'));
    }
    return marks;
}

// Counts the rows read into the grid so far. For a large source this is less than the number of
// records in lblRow().
int gridRows(frmProp &dialog)
{
    return dialog.DataGrid1()->model()->rowCount();
}

QString cell(frmProp &dialog, int row, int column)
{
    QAbstractItemModel *model = dialog.DataGrid1()->model();
    return model->data(model->index(row, column)).toString();
}

}  // namespace

TEST(SqlKeywords, RangesFollowTheWordRules)
{
    // Each range is a start and a length. In "select a from b" the second keyword starts at 9,
    // after six letters, a blank, "a" and another blank, and has 4 characters.
    const struct {
        const char *text;
        Ranges ranges;
    } cases[] = {
        {"select a from b", {{0, 6}, {9, 4}}},
        {"SeLeCt", {{0, 6}}},
        {"SELECT   ", {{0, 6}}},
        {"a and not null", {{2, 3}, {6, 3}, {10, 4}}},
        {"GROUP BY ORDER INSERT OR", {}},
        {"SELECT, FROM(x) JOIN\r\nON\tx", {}},
        {"x\nwhere y", {{2, 5}}},
        {"x where", {{2, 5}}},
        {"", {}},
        {"create stored procedure; drop table if exists go", {{0, 6}, {7, 6}, {25, 4}, {30, 5},
                                                               {36, 2}, {39, 6}, {46, 2}}},
    };
    // The cases fix what bounds a word. Case does not matter, and a blank or a line feed separates
    // words. A comma or a bracket does not: "SELECT," and "FROM(x)" are other words and stay
    // plain, as does "procedure;" between "stored" and "drop".
    for (const auto &c : cases)
        EXPECT_EQ(SqlKeywordRanges(QString::fromUtf8(c.text)), c.ranges) << c.text;
    EXPECT_TRUE(IsSqlKeyword(QStringLiteral("union")));
    EXPECT_FALSE(IsSqlKeyword(QStringLiteral("GROUP")));
}

TEST_F(EditorTest, ColouringKeepsTheTextAndBlackensOldKeywords)
{
    addObject(QStringLiteral("A"));
    frmProp &dialog = open();
    QTextEdit *sql = dialog.fldSQL();
    sql->setPlainText(QStringLiteral("select x from t"));
    ColorizeSql(sql);
    EXPECT_EQ(navyMarks(sql), QStringLiteral("^^^^^^...^^^^.."));
    // An edit that makes "select" part of a longer word turns it back to black.
    QTextCursor cursor(sql->document());
    cursor.setPosition(6);
    cursor.insertText(QStringLiteral("ed"));
    // Text inserted at a cursor takes over the format of the character before it, so the "ed"
    // arrives navy as well. Colouring again must therefore reset the old colour and not just add
    // new ranges; "from" has moved from 9 to 11.
    ColorizeSql(sql);
    EXPECT_EQ(sql->toPlainText(), QStringLiteral("selected x from t"));
    EXPECT_EQ(navyMarks(sql), QStringLiteral("...........^^^^.."));
}

TEST_F(EditorTest, GeneratesTheStatementOfTwoJoinedTables)
{
    cIObject &obj = twoTableObject();
    // Objects 1 and 3 are mapped to different tables, and object 2 has no source. The statement
    // built below therefore has two columns, and it needs a join between EMP and DEPT.
    obj.setObjectProperty(1, pcSourceFName, QStringLiteral("TAB"));
    obj.setObjectProperty(1, pcSourceTName, QStringLiteral("EMP"));
    obj.setObjectProperty(1, pcVisible, true);
    obj.setObjectProperty(3, pcSourceFName, QStringLiteral("NAME"));
    obj.setObjectProperty(3, pcSourceTName, QStringLiteral("DEPT"));
    obj.setObjectProperty(3, pcVisible, true);
    frmProp &dialog = open();

    // Unjoined tables are refused; the statement keeps its value.
    prompt.expect({"Недопустимо использование несвязанных таблиц источника", "Генератор SQL",
                   PromptIcon::Critical, PromptButtons::Ok},
                  PromptAnswer::Ok);
    dialog.toolbarClick(QStringLiteral("SQL"));
    prompt.verifyDone();
    EXPECT_EQ(obj.SQL(), QString());
    // The command switches to the SQL page even when it refuses to build a statement.
    EXPECT_EQ(dialog.tbsOptions()->currentIndex(), 2);

    // The numbers are the left and right table, then the left and right field: field 3 of EMP is
    // DEP and field 1 of DEPT is CODE, which gives ON EMP.DEP = DEPT.CODE.
    ASSERT_EQ(obj.AddRelation(QStringLiteral("j"), 1, 2, 3, 1, 1), 1);
    // Leaves the SQL page first, so that the check after the command shows the switch and not the
    // page left over from the refusal.
    dialog.tbsOptions()->setCurrentIndex(0);
    dialog.toolbarClick(QStringLiteral("SQL"));
    EXPECT_EQ(dialog.tbsOptions()->currentIndex(), 2);
    EXPECT_EQ(dialog.fldSQL()->toPlainText(), obj.SQL());
    // The comparison is exact, including the doubled blanks. The names of the destination fields
    // become the column aliases.
    EXPECT_EQ(obj.SQL(), QStringLiteral("SELECT EMP.TAB  AS 'Табельный номер' , DEPT.NAME  AS "
                                        "'Отдел'  FROM EMP INNER JOIN DEPT ON EMP.DEP = DEPT.CODE"));
    EXPECT_TRUE(dialog.btnApply()->isEnabled());

    // The preview runs it on the DBF folder.
    dialog.btnExecute_Click();
    EXPECT_EQ(dialog.lblRow()->text(), QStringLiteral("Кол. записей: 3"));
    ASSERT_EQ(gridRows(dialog), 3);
    ASSERT_EQ(dialog.DataGrid1()->model()->columnCount(), 2);
    QStringList departments;
    for (int r = 0; r < 3; ++r)
        departments.append(cell(dialog, r, 1));
    // The statement has no ORDER BY, so the order of the rows is not promised; sorting makes the
    // comparison independent of it.
    departments.sort();
    EXPECT_EQ(departments, (QStringList{"Бухгалтерия", "Бухгалтерия", "Склад"}));
    // Values show whole where the grid has room, and in full as tool tips.
    const QTableView *grid = dialog.DataGrid1();
    // sizeHintForColumn() is public in QAbstractItemView but protected in QTableView, so it has to
    // be called through a pointer to the base class.
    const QAbstractItemView *view = grid;
    for (int column = 0; column < 2; ++column)
        EXPECT_GE(grid->columnWidth(column), view->sizeHintForColumn(column)) << column;
    const QModelIndex first = grid->model()->index(0, 1);
    EXPECT_EQ(first.data(Qt::ToolTipRole), first.data(Qt::DisplayRole));
}

TEST_F(EditorTest, PreviewRefusalsAndFailures)
{
    cIObject &obj = twoTableObject();
    frmProp &dialog = open();
    EXPECT_EQ(dialog.lblRow()->text(), QStringLiteral("Нет данных"));

    // Blanks only: nothing at all.
    dialog.fldSQL()->setPlainText(QStringLiteral("   \n "));
    dialog.btnExecute_Click();
    EXPECT_EQ(dialog.lblRow()->text(), QStringLiteral("Нет данных"));

    // One good run first, so that the failures below have rows and a count that they could wrongly
    // wipe out.
    dialog.fldSQL()->setPlainText(QStringLiteral("SELECT FIO FROM EMP WHERE DEP = 20"));
    dialog.btnExecute_Click();
    EXPECT_EQ(dialog.lblRow()->text(), QStringLiteral("Кол. записей: 1"));
    EXPECT_EQ(cell(dialog, 0, 0), QStringLiteral("Петров"));

    // A failing statement: a plain box, the grid keeps its rows.
    dialog.fldSQL()->setPlainText(QStringLiteral("SELECT FIO FROM MISSING"));
    prompt.expectAny(PromptAnswer::Ok);
    dialog.btnExecute_Click();
    ASSERT_EQ(prompt.shown().size(), 1);
    // Only the first line of the message is fixed; the rest is the reason given for the failure
    // and is not compared.
    EXPECT_TRUE(prompt.shown()[0].text.startsWith(QStringLiteral("Сбой при выполнении запроса.\n")));
    EXPECT_EQ(prompt.shown()[0].icon, PromptIcon::None);
    EXPECT_EQ(prompt.shown()[0].title, QString());
    EXPECT_EQ(dialog.lblRow()->text(), QStringLiteral("Кол. записей: 1"));
    EXPECT_EQ(gridRows(dialog), 1);
    prompt.verifyDone();

    // An SQL Server source without a connection: a message, nothing run.
    obj.setTableProperty(1, pcSourceType, 0, int(stSqlServer));
    prompt.expect({"Соединение с сервером-источником не установлено", "Ворсент 1.06",
                   PromptIcon::Critical, PromptButtons::Ok},
                  PromptAnswer::Ok);
    dialog.btnExecute_Click();
    EXPECT_EQ(gridRows(dialog), 1);
}

TEST_F(EditorTest, ThePreviewReadsALargeSourceInBatchesAsTheGridScrolls)
{
    constexpr int kRows = 1000;
    QVector<QVector<QVariant>> rows;
    // The name carries the number of its record, so grid row r must show r + 1. A row lost or read
    // twice would shift the texts after it.
    for (int i = 1; i <= kRows; ++i)
        rows.append({i, QStringLiteral("Строка %1").arg(i)});
    writeTable(QStringLiteral("BIG.dbf"), {field("N", 'N', 5), field("NAME", 'C', 20)}, rows);
    cIObject &obj = addObject(QStringLiteral("Большой"));
    addDbf(obj, QStringLiteral("BIG"));
    frmProp &dialog = open();
    dialog.fldSQL()->setPlainText(QStringLiteral("SELECT N, NAME FROM BIG"));
    dialog.btnExecute_Click();

    // The count is the recordset's; only the first batch is read.
    EXPECT_EQ(dialog.lblRow()->text(), QStringLiteral("Кол. записей: 1000"));
    const int batch = PreviewRowsModel::kBatchRows;
    // The label already gives 1000 while the model holds one batch: the count comes from the
    // recordset and not from the rows read.
    ASSERT_EQ(gridRows(dialog), batch);
    EXPECT_EQ(cell(dialog, batch - 1, 1), QStringLiteral("Строка %1").arg(batch));

    // Scrolling to the end of the grid reads the next batch.
    dialog.tbsOptions()->setCurrentIndex(2);
    // The grid needs a layout before its scroll bar has a range. Without showing the dialog and
    // handling the events, maximum() could still be 0 and the scrolling would move nothing.
    dialog.show();
    QCoreApplication::processEvents();
    QScrollBar *bar = dialog.DataGrid1()->verticalScrollBar();
    bar->setValue(bar->maximum());
    QCoreApplication::processEvents();
    // Reaching the end once reads one batch more and not the whole remainder.
    EXPECT_EQ(gridRows(dialog), 2 * batch);

    QAbstractItemModel *model = dialog.DataGrid1()->model();
    // Reads the rest as the view would, batch by batch, until the model says that there is no
    // more.
    while (model->canFetchMore(QModelIndex()))
        model->fetchMore(QModelIndex());
    ASSERT_EQ(gridRows(dialog), kRows);
    // The first row, the first row of the second batch and the last one. The middle one lies on
    // the seam, where a record could be skipped or repeated.
    for (int r : {0, batch, kRows - 1}) {
        EXPECT_EQ(cell(dialog, r, 0), QString::number(r + 1));
        EXPECT_EQ(cell(dialog, r, 1), QStringLiteral("Строка %1").arg(r + 1));
    }
    EXPECT_EQ(dialog.lblRow()->text(), QStringLiteral("Кол. записей: 1000"));

    // A new run replaces the rows.
    QPointer<PreviewRowsModel> first = dialog.previewRows();
    // N > 998 leaves the records 999 and 1000, so the second row of the new result is "Строка
    // 1000".
    dialog.fldSQL()->setPlainText(QStringLiteral("SELECT NAME FROM BIG WHERE N > 998"));
    dialog.btnExecute_Click();
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(dialog.lblRow()->text(), QStringLiteral("Кол. записей: 2"));
    EXPECT_EQ(gridRows(dialog), 2);
    EXPECT_EQ(cell(dialog, 1, 0), QStringLiteral("Строка 1000"));
}

namespace {

// Rows 1, 2, ... that fail when the cursor moves past failAt.
class FailingRows final : public platform::Recordset {
public:
    // The last row that can be reached. The cursor starts on row 1, so with failAt at 5 the fifth
    // call of moveNext() throws.
    explicit FailingRows(int failAt) : m_failAt(failAt) {}
    int fieldCount() const override { return 1; }
    QString fieldName(int) const override { return QStringLiteral("N"); }
    int fieldType(int) const override { return platform::adInteger; }
    // Returns the number of the current row for whatever column is asked, as there is just one.
    // The using declaration below keeps the other value() overloads of the base visible, which
    // this override would hide.
    QVariant value(int) const override { return m_row; }
    using Recordset::value;
    // Never at the end, so the failure alone can stop a reader that goes on past a batch.
    bool eof() const override { return false; }
    void moveNext() override
    {
        if (++m_row > m_failAt)
            throw platform::AppError(-1, QStringLiteral("test"), QStringLiteral("чтение прервано"));
    }
    // A fixed number that has nothing to do with the rows reachable; the test uses it to see that
    // the count survives the failure.
    int recordCount() const override { return 10000; }

private:
    int m_failAt;
    int m_row = 1;
};

}  // namespace

TEST(PreviewRowsModel, AFailureWhileScrollingStopsTheFetchingAndIsReported)
{
    // The limit lies ten rows into the second batch: the first batch is read without trouble and
    // the second breaks off part of the way.
    PreviewRowsModel model(std::make_unique<FailingRows>(PreviewRowsModel::kBatchRows + 10));
    model.readBatch();
    ASSERT_EQ(model.rowCount(), PreviewRowsModel::kBatchRows);
    QSignalSpy failed(&model, &PreviewRowsModel::fetchFailed);
    ASSERT_TRUE(model.canFetchMore(QModelIndex()));
    model.fetchMore(QModelIndex());
    // The exception must not leave fetchMore(), which a view calls while scrolling. It is turned
    // into one fetchFailed signal carrying its text.
    ASSERT_EQ(failed.size(), 1);
    EXPECT_EQ(failed.at(0).at(0).toString(), QStringLiteral("чтение прервано"));
    // Otherwise the grid would ask again at each scroll and report the same failure over and over.
    EXPECT_FALSE(model.canFetchMore(QModelIndex()));
    // The ten rows read before the failure are dropped with their batch; the rows of the first
    // batch stay readable.
    EXPECT_EQ(model.rowCount(), PreviewRowsModel::kBatchRows);
    EXPECT_EQ(model.data(model.index(0, 0)).toString(), QStringLiteral("1"));
    EXPECT_EQ(model.recordCount(), 10000);
}

TEST_F(EditorTest, AServerPreviewShowsTheRowsOfTheSourceConnection)
{
    ScratchDestination source(QStringLiteral("tmpl_model"));
    // The test needs a live database server and is skipped, not failed, where none can be reached.
    if (!source.available())
        GTEST_SKIP() << source.skipReason().toStdString();
    cIObject &obj = twoTableObject();
    // Turns the first table into a server source, which sends the preview to cnnSource instead of
    // the DBF folder.
    obj.setTableProperty(1, pcSourceType, 0, int(stSqlServer));
    state::connections().cnnSource = source.connection;
    state::connections().bSrcConnected = true;
    frmProp &dialog = open();
    dialog.fldSQL()->setPlainText(QStringLiteral(
        "SELECT n, 'Строка ' || n AS name FROM generate_series(1, 600) AS n ORDER BY n"));
    dialog.btnExecute_Click();
    EXPECT_EQ(dialog.lblRow()->text(), QStringLiteral("Кол. записей: 600"));
    // More than one batch is generated, so that reading on is tested against a server as well as
    // against a DBF file.
    ASSERT_EQ(gridRows(dialog), PreviewRowsModel::kBatchRows);
    QAbstractItemModel *model = dialog.DataGrid1()->model();
    while (model->canFetchMore(QModelIndex()))
        model->fetchMore(QModelIndex());
    ASSERT_EQ(gridRows(dialog), 600);
    EXPECT_EQ(cell(dialog, 599, 1), QStringLiteral("Строка 600"));
    // The source connection is free for the next statement.
    auto rows = source.connection->openRecordset(QStringLiteral("SELECT 7"));
    EXPECT_EQ(rows->value(0).toInt(), 7);
    // The connections are shared state that outlives the test, so they are put back for the tests
    // that follow.
    state::connections().cnnSource.reset();
    state::connections().bSrcConnected = false;
}

// The preview of a statement that switches the session's client encoding, so
// that a second reading of its text would run the COMMIT and the DELETE or DROP
// hidden in E'А\' ...': it is sent once in a read-only transaction that is
// rolled back, the change is reported and the source keeps its rows and tables.
TEST_F(EditorTest, APreviewOfAStatementSwitchingTheClientEncodingChangesNothing)
{
    ScratchDestination source(QStringLiteral("tmpl_model"));
    if (!source.available())
        GTEST_SKIP() << source.skipReason().toStdString();
    // Two rows that the hidden statements would delete or drop along with their table.
    source.connection->execute(
        QStringLiteral("CREATE TABLE victim (code varchar(10), name varchar(20))"));
    source.connection->execute(QStringLiteral("INSERT INTO victim VALUES ('1', 'a'), ('2', 'b')"));
    // Counts through the scratch database and not through the connection of the preview, which is
    // closed by then. It sees what was committed, so a change that got through would show.
    auto count = [&](const QString &sql) { return source.rows(sql); };
    const QString victimRows = QStringLiteral("SELECT count(*) FROM victim");
    const QString tables = QStringLiteral(
        "SELECT count(*) FROM pg_catalog.pg_tables WHERE schemaname = current_schema()");
    const QStringList tablesBefore = count(tables);
    cIObject &obj = twoTableObject();
    obj.setTableProperty(1, pcSourceType, 0, int(stSqlServer));
    frmProp &dialog = open();
    // Three encodings with two hidden statements each make six runs on the same table, which must
    // come through all of them.
    for (const char *encoding : {"SJIS", "GBK", "GB18030"}) {
        for (const char *hidden : {"DELETE FROM victim", "DROP TABLE victim"}) {
            // Read as it was checked, this is a single SELECT: in an E'' literal \' is a quoted
            // apostrophe, so the literal runs on over the COMMITs to the last apostrophe of the
            // text. %1 takes the encoding and %2 the hidden statement.
            const QString sql =
                QStringLiteral("SELECT code, name FROM victim WHERE set_config('client_encoding',"
                               "'%1',false) <> E'А\\' ; COMMIT; %2; COMMIT; SELECT '' --'")
                    .arg(QLatin1String(encoding), QLatin1String(hidden));
            SCOPED_TRACE(sql.toStdString());
            // Each run needs a new connection, as the preview closes the one it used and clears
            // bSrcConnected. A new session also starts with its own client encoding, untouched by
            // the run before.
            state::connections().cnnSource = source.openAnother();
            state::connections().bSrcConnected = true;
            dialog.fldSQL()->setPlainText(sql);
            // The list of shown prompts grows over the six runs, so the test compares with its
            // size before this one.
            const qsizetype shown = prompt.shown().size();
            prompt.expectAny(PromptAnswer::Ok);
            dialog.btnExecute_Click();
            ASSERT_EQ(prompt.shown().size(), shown + 1);
            EXPECT_EQ(prompt.shown().last().text,
                      QStringLiteral("Сбой при выполнении запроса.\nОбъект '") + obj.ObjectName()
                          + QStringLiteral("': предложение источника изменило параметр "
                                           "client_encoding, по которому оно было проверено. "
                                           "Источник мог быть изменен: проверьте его. Соединение "
                                           "с сервером-источником закрыто."));
            // After the setting has changed, the session can no longer be relied on to read a text
            // as it was checked, so the editor must count the source as disconnected.
            EXPECT_FALSE(state::connections().bSrcConnected);
            // The row count catches the DELETE and the comparison of the number of tables catches
            // the DROP.
            EXPECT_EQ(count(victimRows), QStringList{QStringLiteral("2")});
            EXPECT_EQ(count(tables), tablesBefore);
        }
    }
    state::connections().cnnSource.reset();
    state::connections().bSrcConnected = false;
}
