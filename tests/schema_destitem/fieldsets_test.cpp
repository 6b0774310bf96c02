// Destination field sets: the fixed set of every kind and sub-kind exactly
// (count, captions byte for byte, codes, positions), described fields after
// them, and the mapping grid that ShowProp fills.
#include "platform/recordset.h"
#include "schema/ciobject.h"
#include "schema/mappinggrid.h"
#include "testutil.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

// One expected field. Its position is not stored: the place in the list, counted from 1, is the
// expected DEST_FPOS.
struct Expected {
    QString caption;
    QString code;
};

// Builds a set whose captions are the codes themselves, for example ORDER_TYPE for both.
QList<Expected> same(std::initializer_list<const char *> codes)
{
    QList<Expected> list;
    for (const char *code : codes)
        list.append({QString::fromUtf8(code), QString::fromUtf8(code)});
    return list;
}

// The 36 fields of a posting in order: 14 of the document and entry, then 11 attributes for the
// debit side and the same 11 for the credit side.
QList<Expected> postings()
{
    QList<Expected> list = {
        {QStringLiteral("Номер документа"), QStringLiteral("NUMBER")},
        {QStringLiteral("Дата документа"), QStringLiteral("DATE")},
        {QStringLiteral("Тип документа"), QStringLiteral("OBJECT")},
        {QStringLiteral("Дата проведения"), QStringLiteral("DATE_PROV")},
        {QStringLiteral("Наимен. операции"), QStringLiteral("NAME_OPER")},
        {QStringLiteral("Сумма"), QStringLiteral("SUMMA")},
        {QStringLiteral("Кол-во"), QStringLiteral("QUANTITY")},
        {QStringLiteral("Сторно"), QStringLiteral("STORNO")},
        {QStringLiteral("Счет дебета"), QStringLiteral("DEBIT")},
        {QStringLiteral("ОСГУ (Дб)"), QStringLiteral("OSGU_D")},
        {QStringLiteral("Счет кредита"), QStringLiteral("CREDIT")},
        {QStringLiteral("ОСГУ (Кт)"), QStringLiteral("OSGU_K")},
        {QStringLiteral("Вид операции"), QStringLiteral("ECON_OPER")},
        {QStringLiteral("Описание проводки"), QStringLiteral("NAME")},
    };
    // Listed once and used for both sides, so the debit and credit halves cannot drift apart. The
    // sequence matters, as it decides the field numbers.
    const QList<Expected> attributes = {
        {QStringLiteral("КБК"), QStringLiteral("KBK")},
        {QStringLiteral("ЭКР"), QStringLiteral("EKR")},
        {QStringLiteral("Организация"), QStringLiteral("DEP")},
        {QStringLiteral("Подразделение"), QStringLiteral("SUB")},
        {QStringLiteral("Таб.номер"), QStringLiteral("EMP")},
        {QStringLiteral("Номенклатура"), QStringLiteral("NOMEN")},
        {QStringLiteral("Инвент. номер"), QStringLiteral("INV")},
        {QStringLiteral("КАУ"), QStringLiteral("KAU")},
        {QStringLiteral("Счет организации"), QStringLiteral("DEP_ACC")},
        {QStringLiteral("ТМЦ"), QStringLiteral("TMC")},
        {QStringLiteral("Дата"), QStringLiteral("INDATE")},
    };
    // The caption gets a prefix and the code a suffix: КБК with KBK becomes "Дт КБК" with KBKDT,
    // which is field 15, right after the 14 own fields.
    for (const Expected &a : attributes)
        list.append({QStringLiteral("Дт ") + a.caption, a.code + QStringLiteral("DT")});
    // A second loop, because the credit fields follow the whole debit block instead of alternating
    // with it: KBKKT is field 14 + 11 + 1 = 26 and INDATEKT is field 36.
    for (const Expected &a : attributes)
        list.append({QStringLiteral("Кт ") + a.caption, a.code + QStringLiteral("KT")});
    return list;
}

// "AП1".."AП7": Latin A (0x41), Cyrillic Pe (U+041F), digit.
QList<Expected> analytic()
{
    QList<Expected> list;
    for (int k = 1; k <= 7; ++k) {
        // Built from code points because Latin A and Cyrillic А look the same on screen; a literal
        // could hold the wrong one unnoticed.
        const QString code = QString(QChar(0x41)) + QChar(0x041F) + QString::number(k);
        list.append({code, code});
    }
    return list;
}

// A kind and sub-kind with the complete list of fields they must give when the source describes
// none.
struct FixedSetCase {
    // Used as the test's name suffix, so it must be unique and made of letters, digits and
    // underscores.
    const char *name;
    QString kind;
    // Set as pcDestCode. It may be empty for kinds whose set does not depend on it.
    QString subKind;
    QList<Expected> fields;
};

// Shows the case name in failure output; has to be in the namespace of FixedSetCase to be found.
void PrintTo(const FixedSetCase &c, std::ostream *os)
{
    *os << c.name;
}

// Caption and code of the staff-cell field alike; shared by the case table and the test with
// described rows.
const QString kStaffCell = QStringLiteral("Занимает ячейку штатного");

QList<FixedSetCase> fixedSetCases()
{
    // These two have a caption but an empty code, while the other individuals' fields below repeat
    // the caption as their code.
    const Expected tab{QStringLiteral("Таб. номер"), QString()};
    const Expected org{QStringLiteral("Код орг-ции"), QString()};
    const Expected post{QStringLiteral("Код должности"), QStringLiteral("Код должности")};
    const Expected subdiv{QStringLiteral("Код подразделения"),
                          QStringLiteral("Код подразделения")};
    const Expected docNumber{QStringLiteral("Номер документа"), QStringLiteral("Номер документа")};
    const Expected docDate{QStringLiteral("Дата документа"), QStringLiteral("Дата документа")};
    const Expected cell{kStaffCell, kStaffCell};
    // Both kinds of balances start with these four; the analytic one adds the quantity as a fifth.
    const QList<Expected> rest = {{QStringLiteral("Субсчет"), QStringLiteral("SBS")},
                                  {QStringLiteral("Дата"), QStringLiteral("MON")},
                                  {QStringLiteral("Сумма по дебету"), QStringLiteral("SUM_D")},
                                  {QStringLiteral("Сумма по кредиту"), QStringLiteral("SUM_K")}};
    // Seven fields of a sub-account. The seven analytic ones are appended in the case table, 14 in
    // all; other account sub-kinds get the analytic ones alone.
    const QList<Expected> subAccounts = {
        {QStringLiteral("Код субсчета"), QStringLiteral("CODE")},
        {QStringLiteral("Глава плана счетов"), QStringLiteral("OBJECT_TASK")},
        {QStringLiteral("Наименование"), QStringLiteral("NAME")},
        {QStringLiteral("Тип сальдо"), QStringLiteral("OBJECT_TYPE")},
        {QStringLiteral("Признак КСУ"), QStringLiteral("KSU")},
        {QStringLiteral("Порядок"), QStringLiteral("ORDERS")},
        {QStringLiteral("Признак забалансового"), QStringLiteral("ZABALANS")}};

    // Sub-kinds are matched by exact case: "main_data" in lower case is none of the known ones and
    // gets just the two leading fields. Dictionaries and tables have no fixed set, so their lists
    // are empty until the source describes fields.
    return {
        {"FaceMapMainData", ObjectGroup::FaceMap, QStringLiteral("MAIN_DATA"),
         {tab, org, post, subdiv, cell}},
        {"FaceMapVacations", ObjectGroup::FaceMap, QStringLiteral("VACATIONS"),
         {tab, org, docNumber, docDate}},
        {"FaceMapPurposes", ObjectGroup::FaceMap, QStringLiteral("PURPOSES_DISPLACES"),
         {tab, org, docNumber, docDate}},
        {"FaceMapHistory", ObjectGroup::FaceMap, QStringLiteral("HISTORY"), {tab, org, docDate}},
        {"FaceMapOtherSubKind", ObjectGroup::FaceMap, QStringLiteral("main_data"), {tab, org}},
        {"Orders", ObjectGroup::Orders, QStringLiteral("ORDERS_T"),
         same({"ORDER_TYPE", "NUMBER", "DATE", "COMMENT"})},
        {"Staff", ObjectGroup::Staff, QString(),
         {{QStringLiteral("Код отдела"), QStringLiteral("SUBDIV")},
          {QStringLiteral("Наименование отдела"), QStringLiteral("SUBDIVNAME")},
          {QStringLiteral("Код должности"), QStringLiteral("POST")},
          {QStringLiteral("Наименование должности"), QStringLiteral("POSTNAME")},
          {QStringLiteral("Оклад"), QStringLiteral("OKLAD")},
          {QStringLiteral("ЕТС"), QStringLiteral("ETS")},
          {QStringLiteral("Кол-во ставок"), QStringLiteral("NUM_STAKE")},
          {QStringLiteral("Дата начала"), QStringLiteral("DATE_BEGIN")},
          {QStringLiteral("Дата конца"), QStringLiteral("DATE_END")}}},
        {"AccountsSubAccounts", ObjectGroup::Accounts, QStringLiteral("Субсчета"),
         subAccounts + analytic()},
        {"AccountsOther", ObjectGroup::Accounts, QStringLiteral("Счета"), analytic()},
        {"Postings", ObjectGroup::Postings, QString(), postings()},
        {"Rest", ObjectGroup::Rest, QString(), rest},
        {"RestAnalytic", ObjectGroup::Rest, QStringLiteral("Аналитические остатки"),
         rest + QList<Expected>{{QStringLiteral("Количество"), QStringLiteral("KOL")}}},
        {"DictionaryBrastin", ObjectGroup::Brastin, QStringLiteral("D1"), {}},
        {"DictionaryKalvor", ObjectGroup::Kalvor, QStringLiteral("D1"), {}},
        {"DictionaryZentra", ObjectGroup::Zentra, QStringLiteral("D1"), {}},
        {"PayrollTables", ObjectGroup::Tables, QStringLiteral("PAY"), {}},
        {"SqlTables", ObjectGroup::SqlTables, QStringLiteral("T1"), {}},
        // The dictionary captions begin with a Latin C: a Cyrillic one is no kind.
        {"CyrillicDictionaryCaption", QStringLiteral("Справочники подсистемы Брастин"),
         QString(), {}},
    };
}

// A source with the expected columns but no rows, so that whatever fields appear come from the
// fixed set alone.
MemoryRecordset noRows()
{
    return MemoryRecordset({{QStringLiteral("NAME")}, {QStringLiteral("LINK"), adInteger},
                            {QStringLiteral("CODE")}},
                           {});
}

// Needs no database: the field rows come from a recordset in memory.
class FixedFieldSet : public ::testing::TestWithParam<FixedSetCase> {};

TEST_P(FixedFieldSet, IsExactlyTheKindsSet)
{
    const FixedSetCase &c = GetParam();
    cIObject obj;
    // Kind and sub-kind are set before setPropSource, because that call builds the field list from
    // them.
    obj.setDestProperty(pcDestGroup, c.kind);
    obj.setDestProperty(pcDestCode, c.subKind);
    MemoryRecordset rows = noRows();
    obj.setPropSource(rows);

    // Must stop the test on a mismatch, since the loop reads c.fields at each field number and
    // would run past its end if the object had more fields.
    ASSERT_EQ(obj.PropertyCount(), c.fields.size());
    for (qint16 i = 1; i <= obj.PropertyCount(); ++i) {
        SCOPED_TRACE(i);
        const DestFieldRec &rec = obj.field(i);
        // Compared as bytes, so a look-alike letter counts as a difference: Latin A is 0x41,
        // Cyrillic А is 0xD0 0x90.
        EXPECT_EQ(rec.DEST_FNAME.toUtf8(), c.fields.at(i - 1).caption.toUtf8());
        EXPECT_EQ(rec.CODE.toUtf8(), c.fields.at(i - 1).code.toUtf8());
        // A fixed field carries its own 1-based number here, unlike a described one, which has 0.
        EXPECT_EQ(rec.DEST_FPOS, i);
        // From here on the checks are for the unmapped state: no link, no source, no mark and not
        // visible until someone maps the field.
        EXPECT_EQ(rec.LINK, 0);
        EXPECT_EQ(rec.SOURCE_FPOS, 0);
        EXPECT_EQ(rec.PRIZNAK, 0);
        EXPECT_FALSE(rec.VISIBLE);
        EXPECT_TRUE(rec.SOURCE_FNAME.isEmpty());
        EXPECT_TRUE(rec.SOURCE_TNAME.isEmpty());
        EXPECT_TRUE(rec.DEST_FTYPE.isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, FixedFieldSet, ::testing::ValuesIn(fixedSetCases()),
                         [](const auto &info) { return std::string(info.param.name); });

// Pins the first debit and the last credit field independently of postings(), whose loops could
// otherwise share a mistake with the code they check.
TEST(FieldSets, PostingsFieldsFifteenAndThirtySixBytes)
{
    cIObject obj;
    obj.setDestProperty(pcDestGroup, ObjectGroup::Postings);
    MemoryRecordset rows = noRows();
    obj.setPropSource(rows);
    ASSERT_EQ(obj.PropertyCount(), 36);
    EXPECT_EQ(obj.field(15).CODE, QStringLiteral("KBKDT"));
    // "Дт КБК" spelled out in UTF-8, two bytes per Cyrillic letter (Д is D0 94, т is D1 82), so
    // the check does not hang on the encoding of this source.
    EXPECT_EQ(obj.field(15).DEST_FNAME.toUtf8(), QByteArray("\xD0\x94\xD1\x82 \xD0\x9A\xD0\x91\xD0\x9A"));
    EXPECT_EQ(obj.field(36).CODE, QStringLiteral("INDATEKT"));
    EXPECT_EQ(obj.field(36).DEST_FNAME, QStringLiteral("Кт Дата"));
}

// Builds a source of described fields. The tuples are written as name, link, code, whereas the
// columns are CODE, NAME, LINK.
MemoryRecordset describedRows(const QList<std::tuple<QVariant, QVariant, QVariant>> &rows)
{
    MemoryRecordset rs({{QStringLiteral("CODE")}, {QStringLiteral("NAME")},
                        {QStringLiteral("LINK"), adInteger}},
                       {});
    // The values are put in column order here; swapping them would exchange captions and codes
    // without any type error, as both are plain variants.
    for (const auto &[name, link, code] : rows)
        rs.addRow({code, name, link});
    return rs;
}

// Described fields come after the fixed set in row order, with LINK and DEST_FPOS 0;
// the staff-cell field of MAIN_DATA comes last, numbered by its place.
TEST(FieldSets, DescribedFieldsFollowTheFixedSet)
{
    cIObject obj;
    obj.setDestProperty(pcDestGroup, ObjectGroup::FaceMap);
    obj.setDestProperty(pcDestCode, QStringLiteral("MAIN_DATA"));
    // Four fixed fields come first, so these rows become fields 5 and 6 and the staff-cell field
    // makes 7.
    MemoryRecordset rows = describedRows({{QStringLiteral("Фамилия"), 501, QStringLiteral("FAM")},
                                          {QStringLiteral("Имя"), 502, QStringLiteral("IM")}});
    obj.setPropSource(rows);
    ASSERT_EQ(obj.PropertyCount(), 7);
    EXPECT_EQ(obj.field(5).DEST_FNAME, QStringLiteral("Фамилия"));
    EXPECT_EQ(obj.field(5).CODE, QStringLiteral("FAM"));
    EXPECT_EQ(obj.field(5).LINK, 501);
    EXPECT_EQ(obj.field(5).DEST_FPOS, 0);
    EXPECT_EQ(obj.field(6).CODE, QStringLiteral("IM"));
    EXPECT_EQ(obj.field(6).LINK, 502);
    EXPECT_EQ(obj.field(7).DEST_FNAME, kStaffCell);
    EXPECT_EQ(obj.field(7).CODE, kStaffCell);
    // Its number follows the rows: 7 here, but 5 when the source is empty, as in the
    // FaceMapMainData case.
    EXPECT_EQ(obj.field(7).DEST_FPOS, 7);
}

// A second field list replaces the first one with every mapping made on it.
TEST(FieldSets, NewFieldListReplacesTheOld)
{
    cIObject obj;
    obj.setDestProperty(pcDestGroup, ObjectGroup::Staff);
    MemoryRecordset staff = noRows();
    obj.setPropSource(staff);
    // Field 1 is the one mapped because the shorter list that follows also has a field 1, where a
    // leftover mapping would show.
    obj.fieldRef(1).SOURCE_FNAME = QStringLiteral("PODR");
    obj.fieldRef(1).VISIBLE = true;

    // The kind is changed first and the list then rebuilt by setPropSource. A dictionary has no
    // fixed set, so the single row is the whole list.
    obj.setDestProperty(pcDestGroup, ObjectGroup::Brastin);
    MemoryRecordset dictionary = describedRows({{QStringLiteral("Код"), 7, QStringLiteral("C")}});
    obj.setPropSource(dictionary);
    ASSERT_EQ(obj.PropertyCount(), 1);
    EXPECT_EQ(obj.field(1).DEST_FNAME, QStringLiteral("Код"));
    EXPECT_TRUE(obj.field(1).SOURCE_FNAME.isEmpty());
    EXPECT_FALSE(obj.field(1).VISIBLE);
}

// Fields 2 to 4 get different marks and field 1 none; only field 2 gets a source and is visible,
// so a value written to the wrong row or column is noticed.
TEST(ShowProp, FillsTheGridFromTheFields)
{
    cIObject obj;
    obj.setDestProperty(pcDestGroup, ObjectGroup::Orders);
    MemoryRecordset rows = noRows();
    obj.setPropSource(rows);
    // Expected text of column 5 for rows 1 to 4, hence the index r - 1 below. The empty first
    // entry belongs to the field without a mark.
    const QStringList marks = {QString(), QStringLiteral("<NAME>"), QStringLiteral("<CODE>"),
                               QStringLiteral("<FK>")};
    obj.fieldRef(2).SOURCE_FNAME = QStringLiteral("NOM");
    obj.fieldRef(2).SOURCE_TNAME = QStringLiteral("PRIK_1");
    obj.fieldRef(2).DEST_FTYPE = QStringLiteral("adChar");
    obj.fieldRef(2).VISIBLE = true;
    obj.fieldRef(2).PRIZNAK = prName;
    obj.fieldRef(3).PRIZNAK = prCode;
    obj.fieldRef(4).PRIZNAK = prFK;

    MappingGrid grid;
    grid.setRows(9);  // an earlier, longer list
    grid.setTextMatrix(8, 0, QStringLiteral("old"));
    obj.ShowProp(grid);

    // The header row plus four fields. The grid had 9 rows, so the old row 8 must be gone. ASSERT,
    // because the loops below read these rows.
    ASSERT_EQ(grid.Rows(), 5);
    const QStringList headers = {QStringLiteral("Поле источника"), QStringLiteral("Источник"),
                                 QStringLiteral("Тип"), QStringLiteral("Вывод на экран"),
                                 QStringLiteral("Признак")};
    // Column 0 is left out: it holds the destination captions, and its header text is not part of
    // this check.
    for (int c = 1; c <= 5; ++c)
        EXPECT_EQ(grid.TextMatrix(0, c), headers.at(c - 1));
    for (int r = 1; r <= 4; ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(grid.TextMatrix(r, 0), obj.field(r).DEST_FNAME);
        EXPECT_EQ(grid.TextMatrix(r, 5), marks.at(r - 1));
        // The colour is expected in every row, including row 1 whose mark is empty.
        EXPECT_EQ(grid.cell(r, 5).foreColor, 0x800000u);
        // The picture reflects VISIBLE: checked in row 2, unchecked in the other rows.
        EXPECT_EQ(grid.cell(r, 4).picture,
                  r == 2 ? QStringLiteral("CHECK2") : QStringLiteral("UNCHECK"));
        EXPECT_EQ(grid.cell(r, 4).pictureAlignment, 1);
    }
    EXPECT_EQ(grid.TextMatrix(2, 1), QStringLiteral("NOM"));
    EXPECT_EQ(grid.TextMatrix(2, 2), QStringLiteral("PRIK_1"));
    EXPECT_EQ(grid.TextMatrix(2, 3), QStringLiteral("adChar"));
    // The current column is part of the result: filling leaves it at 5, the column of the marks.
    EXPECT_EQ(grid.Col(), 5);
}

TEST(ShowProp, MarksPrimaryKeysAndObjectCode)
{
    cIObject obj;
    obj.setDestProperty(pcDestGroup, ObjectGroup::Orders);
    MemoryRecordset rows = noRows();
    obj.setPropSource(rows);
    // One value that gives both marks in a single cell, the primary key first. Field 4 stays
    // untouched to show that no mark means an empty text.
    obj.fieldRef(1).PRIZNAK = prPKFK;
    obj.fieldRef(2).PRIZNAK = prPK;
    obj.fieldRef(3).PRIZNAK = prObject;
    MappingGrid grid;
    obj.ShowProp(grid);
    EXPECT_EQ(grid.TextMatrix(1, 5), QStringLiteral("<PK><FK>"));
    EXPECT_EQ(grid.TextMatrix(2, 5), QStringLiteral("<PK>"));
    EXPECT_EQ(grid.TextMatrix(3, 5), QStringLiteral("<OBJECT>"));
    EXPECT_EQ(grid.TextMatrix(4, 5), QString());
}

// Without destination fields the grid keeps its header row only, not stale rows.
TEST(ShowProp, NoFieldsLeavesTheHeaderRowOnly)
{
    // Neither a kind nor a source is set, so the object has no fields at all.
    cIObject obj;
    MappingGrid grid;
    // Three rows below the header, one with text, stand for what an earlier object left; all of
    // them must go.
    grid.setRows(4);
    grid.setTextMatrix(1, 0, QStringLiteral("Код"));
    obj.ShowProp(grid);
    EXPECT_EQ(grid.Rows(), 1);
    // The headers are written even when there is nothing to list.
    EXPECT_EQ(grid.TextMatrix(0, 1), QStringLiteral("Поле источника"));
    EXPECT_EQ(grid.TextMatrix(0, 5), QStringLiteral("Признак"));
}

}  // namespace
