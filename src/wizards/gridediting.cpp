// Editing rules of the wizard's mapping grids.
#include "wizards/gridediting.h"

#include "engine/convertsupport.h"
#include "platform/apperror.h"
#include "platform/connection.h"
#include "platform/odbcconnection.h"
#include "platform/recordset.h"
#include "wizards/wizard.h"
#include "wizards/wizardgrid.h"

namespace wizard {

namespace {

QString cell(const WizardGridPort &grid, int row, int col)
{
    return grid.TextMatrix(row, col);
}

// OpenPickerList dereferences the result straight away, so a list the wizard state does not hold
// must end here as ObjectNotSet and not as a null pointer access.
std::shared_ptr<RowList> required(const std::shared_ptr<RowList> &list)
{
    if (!list) {
        throw platform::AppError(platform::Error::ObjectNotSet, QStringLiteral("Wizard"));
    }
    return list;
}

std::unique_ptr<platform::Recordset> openProcedure(const QString &procedure,
                                                   const QVariantList &arguments)
{
    // The dialect builds the call text from the procedure name and the number of arguments only.
    // The values travel separately as bound parameters, so their order in arguments must be the
    // order the procedure expects.
    platform::Connection &cnn = engine::destination();
    const QString sql = platform::dialectOf(&cnn).procedureStatement(
        procedure, static_cast<int>(arguments.size()));
    return cnn.openRecordset(sql, arguments);
}

// Two text columns with captions, from rows of two columns.
std::unique_ptr<platform::Recordset> twoColumns(const QString &caption1, const QString &caption2,
                                                const QVector<QVariantList> &rows)
{
    platform::MemoryRecordset list({{caption1, platform::adVarWChar},
                                    {caption2, platform::adVarWChar}},
                                   {});
    // value() gives an empty variant for a missing position, so a row shorter than two columns
    // yields a blank cell rather than an out-of-range access.
    for (const QVariantList &row : rows)
        list.addRow({row.value(0), row.value(1)});
    return RowList::read(list)->open();
}

// Codes and names, whatever the columns are called where they come from, under the
// captions the operator reads.
std::unique_ptr<platform::Recordset> codesAndNames(std::unique_ptr<platform::Recordset> rs)
{
    // Columns are taken by position, so each query or procedure that feeds this must return the
    // code first and the name second. Further columns are ignored.
    QVector<QVariantList> rows;
    for (; !rs->eof(); rs->moveNext())
        rows.append({valueText(rs->value(0)), valueText(rs->value(1))});
    rs->close();
    return twoColumns(QStringLiteral("Код"), QStringLiteral("Наименование"), rows);
}

std::unique_ptr<platform::Recordset> codesAndNames(const QString &sql, const QVariantList &params)
{
    return codesAndNames(engine::destination().openRecordset(sql, params));
}

// The analytic's name is read from the cell to the left and turned into its code through
// recApList. A blank name leaves the request at kind None, so a value cannot be picked before its
// analytic is filled in. Needs col of at least 1, since the left neighbour is read without a
// check.
PickerRequest dictValueRequest(const WizardGridPort &grid, int row, int col)
{
    PickerRequest request;
    const QString name = rtrim(cell(grid, row, col - 1));
    if (name.isEmpty())
        return request;
    request.kind = PickerKind::DictValue;
    request.analyticCode = GetApCode(state().recApList.get(), name);
    request.info = QStringLiteral("Справочник ") + name
                   + QStringLiteral(" комплекса Телнира. Выберите необходимое значение и нажмите "
                                    "кнопку 'ОК'");
    return request;
}

}  // namespace

// The order of the tests decides when a caption fits two rules: "ОСГУ (70н)" becomes "ОСГУ (70Н)"
// and gives Accounts70, because the ending is tested before the "ОСГУ" prefix. The literals must
// stay in upper case, or they can no longer match the converted caption.
PickerKind PickerRuleFor(const QString &caption)
{
    const QString c = caption.toUpper();
    if (c.startsWith(QStringLiteral("АНАЛИТИКА")))
        return PickerKind::Analytics;
    if (c.endsWith(QStringLiteral("(70Н)")))
        return PickerKind::Accounts70;
    if (c.startsWith(QStringLiteral("ОСГУ")))
        return PickerKind::Osgu;
    // This rule needs the whole caption to match, unlike its neighbours: "Вид операции 2" falls
    // through to None.
    if (c == QStringLiteral("ВИД ОПЕРАЦИИ"))
        return PickerKind::EconOper;
    if (c.startsWith(QStringLiteral("ЗНАЧЕНИЕ")))
        return PickerKind::DictValue;
    return PickerKind::None;
}

// The comparison is exact, in case and in blanks. Whatever is not one of the four special codes,
// an empty one included, is treated as a dictionary code that OpenPickerList looks up in
// S_OBJECTS.
ValueListKind ValueListFor(const QString &analyticCode)
{
    if (analyticCode == QStringLiteral("EMP"))
        return ValueListKind::Employees;
    if (analyticCode == QStringLiteral("DEP"))
        return ValueListKind::Departments;
    if (analyticCode == QStringLiteral("KAU"))
        return ValueListKind::AnalyticalCodes;
    if (analyticCode == QStringLiteral("DEP_ACC"))
        return ValueListKind::DepartmentAccounts;
    return ValueListKind::Dictionary;
}

// The caption in row 0 chooses the kind, and the cells left of (row, col) supply the arguments.
// Nothing is queried here; the request is only a description that OpenPickerList carries out
// later.
PickerRequest PickerForCell(const WizardGridPort &grid, int row, int col)
{
    PickerRequest request;
    switch (PickerRuleFor(cell(grid, 0, col))) {
    case PickerKind::None:
        break;
    case PickerKind::Analytics:
        request.kind = PickerKind::Analytics;
        request.info = QStringLiteral("Список аналитических признаков комплекса Телнира. Выберите "
                                      "необходимый признак и нажмите кнопку 'ОК'");
        break;
    case PickerKind::Accounts70:
        request.kind = PickerKind::Accounts70;
        request.info = QStringLiteral("Список субсчетов подсистемы 'Зентра'. Выберите необходимый "
                                      "субсчет и нажмите кнопку 'ОК'");
        break;
    case PickerKind::Osgu: {
        const QString account = cell(grid, row, col - 1);
        request.kind = PickerKind::Osgu;
        request.arguments = {account};
        request.info = QStringLiteral("Список ОСГУ для субсчета ") + account
                       + QStringLiteral(". Выберите необходимый код ОСГУ и нажмите кнопку 'ОК'");
        break;
    }
    case PickerKind::EconOper:
        request.kind = PickerKind::EconOper;
        // The offsets tie this rule to the column layout: for col 10 the arguments are columns 6
        // and 8, in that order, and the name goes to column 11. Inserting a column between them
        // means changing these offsets too.
        request.arguments = {cell(grid, row, col - 4), cell(grid, row, col - 2)};
        request.info = QStringLiteral("Список видов операций 'Зентра'. Выберите необходимый вид "
                                      "операции");
        // codesAndNames puts the name second, so list column 2 is what fills the grid column
        // beside the code.
        request.nGridCol2 = 2;
        request.nameColumn = col + 1;
        break;
    case PickerKind::DictValue:
        request = dictValueRequest(grid, row, col);
        break;
    }
    return request;
}

PickerRequest ValuePickerForCell(const WizardGridPort &grid, int row, int col, int mode)
{
    PickerRequest request;
    // ColumnHasPicker repeats this bound, and the two must change together, or the button would
    // show on columns that give no request.
    const int first = mode == 1 ? 4 : 6;
    if (col < first)
        return request;
    switch (PickerRuleFor(cell(grid, 0, col))) {
    case PickerKind::Analytics:
        return PickerForCell(grid, row, col);
    case PickerKind::DictValue:
        request = dictValueRequest(grid, row, col);
        // Only mode 2 has the value's name written beside it. The kind is checked first so that a
        // request without an analytic stays entirely at its defaults.
        if (request.kind != PickerKind::None && mode == 2) {
            request.nGridCol2 = 2;
            request.nameColumn = col + 1;
        }
        return request;
    // Account, ОСГУ and operation captions give no picker on this page, although PickerForCell
    // would serve them.
    default:
        return request;
    }
}

bool ColumnHasPicker(const WizardGridPort &grid, int page, int mode, int col)
{
    // The range is checked before the caption is read, because reading a cell outside the grid can
    // throw. Column 0 is refused as well.
    if (col < 1 || col >= grid.Cols())
        return false;
    const PickerKind rule = PickerRuleFor(cell(grid, 0, col));
    if (page != 5)
        return rule != PickerKind::None;
    // Only the caption is looked at, not the row. The button can therefore show on a value column
    // where dictValueRequest still gives None because the analytic to the left is blank.
    return col >= (mode == 1 ? 4 : 6)
           && (rule == PickerKind::Analytics || rule == PickerKind::DictValue);
}

// The two lists from the wizard state are opened as they are, while the others are queried and
// rewritten into two captioned text columns. A request of kind None leaves the switch and throws
// the subscript error, so callers should test the kind first.
std::unique_ptr<platform::Recordset> OpenPickerList(const PickerRequest &request)
{
    switch (request.kind) {
    case PickerKind::None:
        break;
    case PickerKind::Analytics:
        return required(state().recApList)->open();
    case PickerKind::Accounts70:
        return required(state().recAccList70)->open();
    case PickerKind::Osgu:
        return codesAndNames(openProcedure(QStringLiteral("os_GetOSGU"), request.arguments));
    case PickerKind::EconOper:
        return codesAndNames(openProcedure(QStringLiteral("os_GetEconOper"), request.arguments));
    case PickerKind::DictValue:
        switch (ValueListFor(request.analyticCode)) {
        case ValueListKind::Employees: {
            auto rs = engine::destination().openRecordset(QStringLiteral(
                "SELECT E.TAB, P.FM, P.IM, P.OT FROM EMPL E INNER JOIN PERSON P "
                "ON E.PERS_LINK = P.LINK ORDER BY P.FM, P.IM, P.OT, E.TAB"));
            QVector<QVariantList> rows;
            for (; !rs->eof(); rs->moveNext()) {
                // The three name parts are joined with single blanks, and an empty part still
                // leaves its blank in the text.
                rows.append({valueText(rs->value(0)),
                             valueText(rs->value(1)) + QLatin1Char(' ') + valueText(rs->value(2))
                                 + QLatin1Char(' ') + valueText(rs->value(3))});
            }
            rs->close();
            return twoColumns(QStringLiteral("Таб.ном"), QStringLiteral("ФИО"), rows);
        }
        case ValueListKind::Departments:
            return codesAndNames(
                QStringLiteral("SELECT CODE, NAME FROM DEPARTMENTS ORDER BY NAME, CODE"), {});
        case ValueListKind::AnalyticalCodes:
            return codesAndNames(
                QStringLiteral("SELECT CODE, NAME FROM DICTIONARY_ANALYTICAL_CODES ORDER BY CODE"),
                {});
        case ValueListKind::DepartmentAccounts: {
            auto rs = engine::destination().openRecordset(QStringLiteral(
                "SELECT A.CODE, D.NAME, A.TYPE_NAME FROM DICTIONARY_ACCOUNTS A INNER JOIN "
                "DEPARTMENTS D ON A.REF_LINK_D = D.LINK ORDER BY D.NAME, A.TYPE_NAME, A.CODE"));
            QVector<QVariantList> rows;
            for (; !rs->eof(); rs->moveNext()) {
                // The department name alone would not tell its accounts apart, so the type follows
                // in brackets: "Склад" with type "Основной" reads "Склад(Основной) ", trailing
                // blank included.
                rows.append({valueText(rs->value(0)), valueText(rs->value(1)) + QLatin1Char('(')
                                                          + valueText(rs->value(2))
                                                          + QStringLiteral(") ")});
            }
            rs->close();
            return twoColumns(QStringLiteral("Код"), QStringLiteral("Наименование"), rows);
        }
        // A code with no match in S_OBJECTS gives an empty list, not an error.
        case ValueListKind::Dictionary:
            return codesAndNames(
                QStringLiteral("SELECT CODE, NAME FROM DICTION WHERE OBJECT IN "
                               "(SELECT LINK FROM S_OBJECTS WHERE CODE = ?) ORDER BY NAME, CODE"),
                {request.analyticCode});
        }
        break;
    }
    throw platform::AppError(platform::Error::Subscript);
}

// On page 5 outside mode 1 mappings start at column 5, one before the first picker column 6, so
// column 5 is stored but has no picker.
bool IsMappingColumn(const WizardGridPort &grid, int page, int mode, int col)
{
    if (col < 1 || col >= grid.Cols())
        return false;
    if (page == 5)
        return col >= (mode == 1 ? 4 : 5);
    if (mode == 1)
        return col >= 5 && col <= 10;
    if (mode == 2) {
        static const QString kAnalytic = QStringLiteral("Аналитика");
        // The prefix test accepts the caption with any number behind it, so further "Аналитика"
        // columns count without a change here.
        return col == 2
               || grid.TextMatrix(0, col).startsWith(kAnalytic, Qt::CaseInsensitive);
    }
    return col >= 2;
}

bool IsCopyDownKey(QChar typed)
{
    // The two code points are the Cyrillic capital and small letters that look like C and share
    // its key on the Russian layout, so the key works without switching layouts.
    return typed == QLatin1Char('C') || typed == QLatin1Char('c') || typed == QChar(0x0421)
           || typed == QChar(0x0441);
}

void CopyDown(WizardGridPort &grid, int mode, int row, int col)
{
    // The key column names the record a row is written back to.
    if (row < 1 || col <= 1)
        return;
    // The whole block of columns 5 to 10 is copied whichever of the columns past the key the
    // cursor is on. Only one row is filled, so repeating the command from the next row carries the
    // values further down.
    if (mode == 1) {
        if (row + 1 >= grid.Rows())
            return;
        for (int c = 5; c <= 10 && c < grid.Cols(); ++c)
            grid.setTextMatrix(row + 1, c, grid.TextMatrix(row, c));
    } else if (mode == 2) {
        if (!IsMappingColumn(grid, 3, mode, col))
            return;
        const QString key = grid.TextMatrix(row, col - 1);
        const QString value = grid.TextMatrix(row, col);
        // Matching rows need not be adjacent: with keys A, B, A in rows 1 to 3, copying from row 1
        // fills row 3 and leaves row 2 alone. Existing values are overwritten, and rows above are
        // not touched.
        for (int r = row + 1; r < grid.Rows(); ++r) {
            if (grid.TextMatrix(r, col - 1) == key)
                grid.setTextMatrix(r, col, value);
        }
    }
}

// The given row is part of the result when it is a data row, so callers need not add it. Matching
// is case-sensitive and ignores trailing blanks only.
QVector<int> ApplyValueRows(const WizardGridPort &grid, int row)
{
    const QString kind = rtrim(grid.TextMatrix(row, 2));
    const QString value = rtrim(grid.TextMatrix(row, 3));
    QVector<int> rows;
    for (int r = 1; r < grid.Rows(); ++r) {
        if (rtrim(grid.TextMatrix(r, 2)) == kind && rtrim(grid.TextMatrix(r, 3)) == value)
            rows.append(r);
    }
    return rows;
}

int ApplyValueOption(WizardGridPort &grid, int row, int col, int option, const QString &strValue,
                     const QString &strValue2)
{
    if (option == 1) {
        // The rows are collected before anything is written. Matching uses columns 2 and 3 and
        // writing goes to 6 and 7, so the changes cannot alter which rows match. The col argument
        // plays no part in this option.
        const QVector<int> rows = ApplyValueRows(grid, row);
        for (int r : rows) {
            grid.setTextMatrix(r, 6, strValue);
            // An empty second value leaves column 7 with the text it had; it does not clear it.
            if (!strValue2.isEmpty())
                grid.setTextMatrix(r, 7, strValue2);
        }
        return int(rows.size());
    }
    // With a second value, col + 1 must lie inside the grid. The count is 1 even if the cell
    // already held the same text.
    if (option == 2) {
        grid.setTextMatrix(row, col, strValue);
        if (!strValue2.isEmpty())
            grid.setTextMatrix(row, col + 1, strValue2);
        return 1;
    }
    return 0;
}

}  // namespace wizard
