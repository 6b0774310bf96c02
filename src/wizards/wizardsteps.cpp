// Page preparations of the wizard that need no window.
#include "wizards/wizardsteps.h"

#include "engine/cconvert.h"
#include "engine/commandcatalogue.h"
#include "engine/convertsupport.h"
#include "platform/apperror.h"
#include "platform/command.h"
#include "platform/connection.h"
#include "platform/errortext.h"
#include "platform/fieldvalues.h"
#include "platform/prompt.h"
#include "platform/recordset.h"
#include "platform/variantvalue.h"
#include "schema/decl.h"
#include "wizards/wizard.h"

#include <cstring>

namespace wizard {

using platform::MsgBox;
using platform::PromptButtons;
using platform::PromptIcon;

namespace {

// Catalogue row of a procedure (1-based).
int catalogueRow(const char *procedure)
{
    const auto &catalogue = engine::commandCatalogue();
    for (size_t i = 0; i < catalogue.size(); ++i) {
        // The match is case-sensitive, and index 0 is returned as row 1.
        if (std::strcmp(catalogue[i].procedure, procedure) == 0)
            return int(i) + 1;
    }
    // An unknown name throws instead of returning a row number, so no wrong command can be
    // prepared from it.
    throw platform::AppError(platform::Error::Subscript);
}

// A failure of a page preparation: the fixed text for a closed connection with
// the exclamation icon, any other error's text with the critical icon.
void reportStepFailure(const std::exception &error, const QString &closedText,
                       const QString &title)
{
    if (platform::isError(error, platform::Error::ConnectionClosed))
        MsgBox(closedText, PromptButtons::Ok, PromptIcon::Exclamation, title);
    else
        MsgBox(platform::errorText(error), PromptButtons::Ok, PromptIcon::Critical, title);
}

// The order is binding: ReadGridRows selects the fields in this order, and SaveMappingGrid
// addresses cells by the resulting column numbers and, in mode 2, by caption.
QVector<GridColumn> buildColumns(int mode)
{
    if (mode == 1) {
        return {
            {QStringLiteral("cnt"), QStringLiteral("Ном"), 400},
            {QStringLiteral("sbs107_d"), QStringLiteral("Дб(107н)"), 800},
            {QStringLiteral("sbs107_k"), QStringLiteral("Кр(107н)"), 800},
            {QStringLiteral("ekr"), QStringLiteral("ЭКР"), 800},
            {QStringLiteral("sbs70_d"), QStringLiteral("Дб(70н)"), 800},
            {QStringLiteral("osgu_d"), QStringLiteral("осгу(дб)"), 800},
            {QStringLiteral("sbs70_k"), QStringLiteral("Кт(70н)"), 800},
            {QStringLiteral("osgu_k"), QStringLiteral("осгу(кт)"), 800},
            {QStringLiteral("econ_oper"), QStringLiteral("Вид операции"), 800},
            {QStringLiteral("oper_name"), QStringLiteral("(Журнал ГК) Наименование операции"),
             3000},
        };
    }
    if (mode == 2) {
        QVector<GridColumn> columns{
            {QStringLiteral("sbs"), QStringLiteral("[1C]Субсчет "), 1000},
            {QStringLiteral("teln_sbs"), QStringLiteral("(70н)"), 1000},
        };
        // Each level adds its source column and then its destination column. After the two account
        // columns, level 1 takes grid columns 3 and 4, level 2 takes 5 and 6, and level 5 ends at
        // 12.
        for (int n = 1; n <= 5; ++n) {
            columns.append({QStringLiteral("s_a%1").arg(n),
                            QStringLiteral("[1C]Аналитика %1").arg(n), 1500});
            columns.append({QStringLiteral("teln_dict%1").arg(n),
                            QStringLiteral("Аналитика %1").arg(n), 1500});
        }
        return columns;
    }
    // Other modes have no columns, which makes ReadGridRows return an empty grid without running a
    // query.
    return {};
}

void fillOperations(platform::Connection &cnn, const QString &table)
{
    // Distinct operations in the order of their first journal record.
    auto rs = cnn.openRecordset(QStringLiteral(
        "SELECT deb, deb_d, kre, kre_d, kek, MIN(RECNO()) AS wz_first FROM JOP "
        "GROUP BY deb, deb_d, kre, kre_d, kek ORDER BY wz_first"));
    // The rows are collected first and the recordset closed before the inserts, so reading and
    // writing do not overlap on the connection.
    QVector<QVariantList> records;
    int n = 0;
    for (; !rs->eof(); rs->moveNext()) {
        // The account is trimmed before its suffix is joined on, otherwise padding would end up
        // inside the code: "104  " and "01" give "10401". The counter starts at 1 and follows the
        // order of first appearance.
        records.append({++n, rtrim(valueText(rs->value(0))) + valueText(rs->value(1)),
                        rtrim(valueText(rs->value(2))) + valueText(rs->value(3)),
                        valueText(rs->value(4))});
    }
    rs->close();
    const QString insert =
        QStringLiteral("INSERT INTO %1 (cnt, sbs107_d, sbs107_k, ekr) VALUES (?, ?, ?, ?)")
            .arg(table);
    for (const QVariantList &values : std::as_const(records))
        cnn.execute(insert, values);
}

void fillAccounts(platform::Connection &cnn, const QString &table)
{
    // Balance-sheet accounts of at least 8 characters met in the balances or in
    // the postings, each (account, analytic kinds) once, by first chart record.
    auto rs = cnn.openRecordset(QStringLiteral(
        "SELECT code, subk1, subk2, subk3, subk4, subk5, MIN(RECNO()) AS wz_first FROM ps01 "
        "WHERE LEN(ALLTRIM(code)) >= 8 AND Zabalans = 0 "
        "AND (code IN (SELECT schet FROM saldo) OR code IN (SELECT debet FROM prov_ki) "
        "OR code IN (SELECT kredit FROM prov_ki)) "
        "GROUP BY code, subk1, subk2, subk3, subk4, subk5 ORDER BY wz_first"));
    QVector<QVariantList> records;
    for (; !rs->eof(); rs->moveNext()) {
        const QString account = rtrim(valueText(rs->value(0)));
        // The proposed account is the eighth character, a dot and the first six characters:
        // "12345678" gives "8.123456", and the seventh is dropped. The query's length condition is
        // what provides an eighth character.
        const QString proposal = account.mid(7, 1) + QStringLiteral(".") + account.left(6);
        QVariantList values{account, proposal};
        // Field 0 is the code, so level n is field n; field 6, wz_first, serves only the ordering.
        for (int level = 1; level <= 5; ++level)
            values << rtrim(valueText(rs->value(level)));
        records.append(values);
    }
    rs->close();
    // The teln_dict fields are not set here; the user's choices reach them later through
    // SaveMappingGrid.
    const QString insert = QStringLiteral("INSERT INTO %1 (sbs, teln_sbs, s_a1, s_a2, s_a3, s_a4, "
                                          "s_a5) VALUES (?, ?, ?, ?, ?, ?, ?)")
                               .arg(table);
    for (const QVariantList &values : std::as_const(records))
        cnn.execute(insert, values);
}

}  // namespace

// The lists are built once, on the first call, and live until the program ends, so the returned
// references stay valid.
const QVector<GridColumn> &MappingGridColumns(int mode)
{
    static const QVector<GridColumn> mode1 = buildColumns(1);
    static const QVector<GridColumn> mode2 = buildColumns(2);
    static const QVector<GridColumn> none;
    return mode == 1 ? mode1 : mode == 2 ? mode2 : none;
}

// Runs the procedure that yields the own department's link, then looks up its code in DICTION with
// that link. Both results go into the shared state, and a failure is shown and gives false.
bool DoStep1()
{
    WizardState &s = state();
    try {
        platform::Command cmd;
        engine::prepareFromCatalogue(cmd, catalogueRow("os_MySelfDepartemnt"));
        engine::destination();  // a missing or closed connection fails here
        engine::onDestination(cmd).execute();
        s.lngOwnDepLink = platform::toInt32(cmd.value(QStringLiteral("RES")));
        auto rs = engine::destination().openRecordset(
            QStringLiteral("SELECT CODE FROM DICTION WHERE LINK = ?"), {s.lngOwnDepLink});
        // A link without a DICTION record gives an empty code and the step still succeeds.
        s.strOwnDepCode = rs->eof() ? QString() : valueText(rs->value(0));
        rs->close();
    } catch (const std::exception &error) {
        reportStepFailure(error, QStringLiteral("Не установлено соединение с приемником"),
                          QStringLiteral("Ошибка при запуске мастера"));
        return false;
    }
    return true;
}

// Rows are only added, never cleared, so the table should be a fresh template copy; filling it
// twice would double the rows. Modes other than 1 and 2 add nothing.
void FillMappingTable(platform::Connection &cnn, int mode, const QString &strTable)
{
    const QString table = tableOfFile(strTable);
    if (mode == 1)
        fillOperations(cnn, table);
    else if (mode == 2)
        fillAccounts(cnn, table);
}

MappingGridRows ReadGridRows(platform::Connection &cnn, const QVector<GridColumn> &columns,
                             const QString &strTable, const QString &orderBy)
{
    MappingGridRows grid;
    grid.columns = columns;
    if (grid.columns.isEmpty())
        return grid;
    QStringList fields;
    for (const GridColumn &column : std::as_const(grid.columns))
        fields << column.field;
    // Field names and orderBy enter the statement as plain text and must be valid in the FoxPro
    // dialect; the table name is checked by tableOfFile.
    auto rs = cnn.openRecordset(QStringLiteral("SELECT %1 FROM %2 ORDER BY %3")
                                    .arg(fields.join(QStringLiteral(", ")), tableOfFile(strTable),
                                         orderBy));
    for (; !rs->eof(); rs->moveNext()) {
        QStringList row;
        // Cells keep the order of columns, so cell c belongs to columns[c] and appears in grid
        // column c + 1.
        for (int c = 0; c < fields.size(); ++c)
            row << valueText(rs->value(c));
        grid.rows.append(row);
    }
    rs->close();
    return grid;
}

MappingGridRows ReadMappingGrid(platform::Connection &cnn, int mode, const QString &strTable)
{
    // Record order shows the rows as they were inserted, and editing a mapping does not move its
    // row.
    return ReadGridRows(cnn, MappingGridColumns(mode), strTable, QStringLiteral("RECNO()"));
}

std::shared_ptr<RowList> ReadAccList70()
{
    // The chart of accounts comes from the destination server, not from the source folder, so this
    // needs a different connection from the rest of step 3.
    platform::Connection &cnn = engine::destination();
    auto rs = cnn.openRecordset(QStringLiteral("SELECT CODE, NAME FROM S_ACCOUNTS ORDER BY CODE"));
    // The length test stays here: the two server dialects spell it differently.
    platform::MemoryRecordset accounts({{QStringLiteral("сч70"), rs->fieldType(0)},
                                        {QStringLiteral("Наим."), rs->fieldType(1)}},
                                       {});
    for (; !rs->eof(); rs->moveNext()) {
        // Only codes of exactly 8 characters after right-trimming are kept: "12345678  " passes, a
        // 9-character code does not. The values themselves are stored untrimmed.
        if (rtrim(valueText(rs->value(0))).size() == 8)
            accounts.addRow({rs->value(0), rs->value(1)});
    }
    rs->close();
    return RowList::read(accounts);
}

// The order matters: open the folder, create and fill the tables if asked, show the rows, then
// load the look-up lists. An error at any point skips the rest, is shown and gives false.
bool DoStep3(bool bNewTable, const std::function<void(const MappingGridRows &)> &bindGrid)
{
    WizardState &s = state();
    try {
        // The file name depends on the current mode and page, so both must be set before the call;
        // a pair outside the step table ends in the error branch.
        const QString table = s.step(s.nWizardMode, s.nWizardStep).TableName;
        // A table that cannot be read leaves an empty grid, not the rows of before.
        if (bindGrid)
            bindGrid(MappingGridRows{MappingGridColumns(s.nWizardMode), {}});
        // The result can be ignored: after a failed opening cnnDbf is empty, and dbf() below
        // throws the closed-connection error that ends the step.
        OpenDbfConnection(s.strSourcePath);
        platform::Connection &cnn = dbf();
        // A new table discards the mappings saved before, because the templates replace the files
        // in the source folder. Without it the existing tables are read as they are. teln_ap.dbf
        // must be in place before ReadApList reads it.
        if (bNewTable) {
            CopyTemplate(table);
            CopyTemplate(QStringLiteral("teln_ap.dbf"));
            FillMappingTable(cnn, s.nWizardMode, table);
        }
        const MappingGridRows rows = ReadMappingGrid(cnn, s.nWizardMode, table);
        if (bindGrid)
            bindGrid(rows);
        // Loaded after the rows are bound, so if a list fails the grid stays filled although the
        // step gives false.
        s.recApList = ReadApList(cnn);
        s.recAccList70 = ReadAccList70();
    } catch (const std::exception &error) {
        reportStepFailure(error, QStringLiteral("Не установлено соединение с сервером"),
                          QStringLiteral("Сбой в шаге 3"));
        return false;
    }
    return true;
}

}  // namespace wizard
