// The item-coded properties of the conversion object: every item code of the
// four properties, read and set with its type, unknown codes, and the errors
// that reach the caller or the source-property trap.
#include "platform/apperror.h"
#include "schema/ciobject.h"
#include "scriptedprompt.h"
#include "testutil.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

// Checks how the conversion object keeps values addressed by a numeric item code, through four
// property pairs for source tables, destination fields, joins and the destination itself. Prop
// picks the pair, and get() and let() pass a call on to it, so one table of cases can drive them
// all. The same table feeds snapshot(), which shows whether a refused or unknown assignment
// changed anything. Errors take two ways: the setter for table properties reports them in a
// message box, while the other accessors throw AppError to the caller.
enum class Prop { Table, Object, Relat, Dest };

// An object with one source table of three columns, two destination fields and one join.
cIObject fixture()
{
    // Each test gets its own copy. Tables, columns, fields and joins are numbered from 1, as the
    // calls here show.
    cIObject obj;
    obj.setCount(1);
    // The column count has to come before the names, because it allocates the columns; a name for
    // a column past the count is an error.
    obj.setTableProperty(1, pcFieldCount, 0, 3);
    obj.setTableProperty(1, pcFieldName, 1, QStringLiteral("ID"));
    obj.setTableProperty(1, pcFieldName, 2, QStringLiteral("NAME"));
    obj.setPropertyCount(2);
    // AddRelation returns the number of the new join, here 1. The right table is 2 although only
    // one table exists, so the join does not depend on both tables being in the list.
    EXPECT_EQ(obj.AddRelation(QStringLiteral("r"), 1, 2, 1, 1, 1), 1);
    return obj;
}

// Reads always from element 1; field matters only for Prop::Table, where it selects the column.
// The default 2 is the column fixture() named "NAME".
QVariant get(const cIObject &obj, Prop prop, int item, qint16 field = 2)
{
    switch (prop) {
    case Prop::Table: return obj.TableProperty(1, item, field);
    case Prop::Object: return obj.ObjectProperty(1, item);
    case Prop::Relat: return obj.RelatProperty(1, item);
    case Prop::Dest: return obj.DestProperty(item);
    }
    return QVariant();
}

// Counterpart of get() with the same fixed element 1. Note the place of the column: the table
// setter takes it before the value, while let() takes it last so that it can default.
void let(cIObject &obj, Prop prop, int item, const QVariant &value, qint16 field = 2)
{
    switch (prop) {
    case Prop::Table: obj.setTableProperty(1, item, field, value); break;
    case Prop::Object: obj.setObjectProperty(1, item, value); break;
    case Prop::Relat: obj.setRelatProperty(1, item, value); break;
    case Prop::Dest: obj.setDestProperty(item, value); break;
    }
}

// One round trip through let() and get(). The value is often given in another type than the one
// expected back, which tests the conversion on assignment.
struct ItemCase {
    const char *name;
    Prop prop;
    // Written as a plain number, not as a pc constant, so a renumbered constant cannot pass
    // unnoticed.
    int item;
    QVariant value;     // set
    QVariant expected;  // read back; its type is checked too
};

// Conversions covered include text to number ("5" gives 5), number to text (42 gives "42") and any
// non-zero number to true (-1). Fractions round half to even: 2.5 gives 2, but 3.5 gives 4. A new
// item code belongs here too, because snapshot() watches only the items listed.
const std::vector<ItemCase> &itemCases()
{
    static const std::vector<ItemCase> cases = {
        {"Table2_SOURCE_ITEM", Prop::Table, 2, QStringLiteral("OSNOVA"), QStringLiteral("OSNOVA")},
        {"Table3_SF_NAME", Prop::Table, 3, QStringLiteral("FIO"), QStringLiteral("FIO")},
        {"Table4_column_count", Prop::Table, 4, QStringLiteral("5"), 5},
        {"Table6_SOURCE_DESCR", Prop::Table, 6, QStringLiteral("примечание"),
         QStringLiteral("примечание")},
        {"Table7_SOURCE_ALIAS", Prop::Table, 7, QStringLiteral("OSNOVA_1"),
         QStringLiteral("OSNOVA_1")},
        {"Table8_FILENAME", Prop::Table, 8, QStringLiteral("osnova.dbf"),
         QStringLiteral("osnova.dbf")},
        {"Table9_SOURCE_TYPE", Prop::Table, 9, 2.0, 2},
        {"Table29_SOURCE_PATH", Prop::Table, 29, QStringLiteral("/data/osnova.dbf"),
         QStringLiteral("/data/osnova.dbf")},
        {"Object10_CODE", Prop::Object, 10, QStringLiteral("Код"), QStringLiteral("Код")},
        {"Object11_DEST_FNAME", Prop::Object, 11, QStringLiteral("Наименование"),
         QStringLiteral("Наименование")},
        {"Object12_DEST_FTYPE", Prop::Object, 12, QStringLiteral("adChar"),
         QStringLiteral("adChar")},
        {"Object13_LINK", Prop::Object, 13, QStringLiteral("100000"), 100000},
        {"Object14_SOURCE_FNAME", Prop::Object, 14, QStringLiteral("TRIM(FIO)"),
         QStringLiteral("TRIM(FIO)")},
        {"Object15_SOURCE_TNAME", Prop::Object, 15, QStringLiteral("OSNOVA"),
         QStringLiteral("OSNOVA")},
        {"Object16_SOURCE_FPOS_rounds_half_even", Prop::Object, 16, 2.5, 2},
        {"Object17_PRIZNAK", Prop::Object, 17, 6, 6},
        {"Object18_VISIBLE", Prop::Object, 18, -1, true},
        {"Relat19_SREL_NAME", Prop::Relat, 19, QStringLiteral("связь"), QStringLiteral("связь")},
        {"Relat20_SREL_LTABLE", Prop::Relat, 20, 3, 3},
        {"Relat21_SREL_RTABLE", Prop::Relat, 21, QStringLiteral("4"), 4},
        {"Relat22_SREL_TYPE", Prop::Relat, 22, 3.5, 4},
        {"Relat23_SREL_LFIELD", Prop::Relat, 23, 7, 7},
        {"Relat24_SREL_RFIELD", Prop::Relat, 24, 8, 8},
        {"Dest25_name", Prop::Dest, 25, QStringLiteral("Подразделения"),
         QStringLiteral("Подразделения")},
        {"Dest26_LINK_takes_text_as_number", Prop::Dest, 26, QStringLiteral("123456"), 123456},
        {"Dest27_kind", Prop::Dest, 27, ObjectGroup::Brastin, ObjectGroup::Brastin},
        {"Dest29_code_takes_number_as_text", Prop::Dest, 29, 42, QStringLiteral("42")},
    };
    return cases;
}

// Every known item of every property, to see that an unknown item changed nothing.
QVariantList snapshot(const cIObject &obj)
{
    QVariantList all;
    for (const ItemCase &c : itemCases())
        all.append(get(obj, c.prop, c.item));
    // get() reads column 2 by default, so the name of column 1 is added by hand. The option flags
    // have no item code and would be missed as well.
    all.append(obj.TableProperty(1, 3, 1));
    all.append(obj.OptionsStr());
    return all;
}

}  // namespace

TEST(CIObjectItems, EveryItemCodeIsSetAndReadWithItsType)
{
    for (const ItemCase &c : itemCases()) {
        SCOPED_TRACE(c.name);
        // A new object for every case, since some items destroy others: setting the column count,
        // for one, discards the column names.
        cIObject obj = fixture();
        let(obj, c.prop, c.item, c.value);
        const QVariant read = get(obj, c.prop, c.item);
        EXPECT_EQ(read, c.expected);
        // QVariant compares numbers of different types by value, so a double 2.0 would equal the
        // int 2. Only the type check catches a value stored unconverted.
        EXPECT_EQ(read.typeId(), c.expected.typeId());
    }
}

TEST(CIObjectItems, UnknownItemGivesEmptyAndItsLetDoesNothing)
{
    // Besides numbers no property knows, the lists hold codes that belong to another property: 10
    // is a field item asked of a table, and 29 is known to tables and the destination but not to
    // fields or joins.
    const struct {
        Prop prop;
        std::vector<int> items;
    } unknown[] = {
        {Prop::Table, {0, 1, 5, 10, 25, 28, 30, 255}},
        {Prop::Object, {0, 1, 5, 9, 19, 29}},
        {Prop::Relat, {0, 1, 5, 18, 25, 29}},
        {Prop::Dest, {0, 1, 5, 24, 28, 30}},
    };
    ScriptedPrompt prompt;  // any message box fails the test
    for (const auto &group : unknown) {
        for (int item : group.items) {
            SCOPED_TRACE(item);
            cIObject obj = fixture();
            const QVariantList before = snapshot(obj);
            // An unknown item gives an invalid QVariant, which callers can tell from a known item
            // that is merely empty.
            EXPECT_FALSE(get(obj, group.prop, item).isValid());
            let(obj, group.prop, item, QStringLiteral("x"));
            EXPECT_EQ(snapshot(obj), before);
        }
    }
}

TEST(CIObjectItems, TablePropertyColumnsAreFoundByNumber)
{
    cIObject obj = fixture();
    EXPECT_EQ(obj.TableProperty(1, pcFieldCount), 3);
    EXPECT_EQ(obj.TableProperty(1, pcFieldName, 2), QStringLiteral("NAME"));
    // Naming a column also writes its number to SF_POS, and the lookup by number relies on that
    // mark rather than on the position in the list.
    EXPECT_EQ(obj.table(1).Fields[2].SF_POS, 2);
    // Column 3 was allocated but never named: its SF_POS is 0, so no column carries 3.
    EXPECT_FALSE(obj.TableProperty(1, pcFieldName, 3).isValid());
    EXPECT_FALSE(obj.TableProperty(1, pcFieldName, 9).isValid());
    // Item 4 re-dimensions the columns and discards them.
    obj.setTableProperty(1, pcFieldCount, 0, 1);
    EXPECT_EQ(obj.TableProperty(1, pcFieldCount), 1);
    // Column 1 exists again after the count was set, but has lost its SF_POS and so cannot be
    // found until it is named.
    EXPECT_FALSE(obj.TableProperty(1, pcFieldName, 1).isValid());
}

TEST(CIObjectItems, TablePropertyLetReportsItsErrorsAndSetsNothing)
{
    const QString title = QStringLiteral("Присвоение свойств источнику");
    const QString head = QStringLiteral("Ошибка присвоения значений свойствам источника.\n");
    // Each row breaks one limit of the fixture or of the type: table 2 of one, column 4 of three,
    // 300 where a byte ends at 255. The last row passes a null string, which is refused, unlike an
    // empty one.
    const struct {
        const char *name;
        qint16 table;
        int item;
        qint16 field;
        QVariant value;
        QString error;
    } cases[] = {
        {"table_past_the_list", 2, pcSourceItem, 0, QStringLiteral("X"),
         QStringLiteral("Subscript out of range")},
        {"column_past_the_list", 1, pcFieldName, 4, QStringLiteral("X"),
         QStringLiteral("Subscript out of range")},
        {"type_too_large_for_a_byte", 1, pcSourceType, 0, 300, QStringLiteral("Overflow")},
        {"type_not_a_number", 1, pcSourceType, 0, QStringLiteral("DBF"),
         QStringLiteral("Type mismatch")},
        {"negative_column_count", 1, pcFieldCount, 0, -2,
         QStringLiteral("Subscript out of range")},
        {"null_name", 1, pcSourceItem, 0, QVariant(QMetaType::fromType<QString>()),
         QStringLiteral("Invalid use of Null")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        cIObject obj = fixture();
        // Known old values make a partial assignment visible: after the failed 300 the type must
        // still be 1, not 0 or the low byte 44.
        obj.setTableProperty(1, pcSourceType, 0, 1);
        obj.setTableProperty(1, pcSourceItem, 0, QStringLiteral("OLD"));
        const QVariantList before = snapshot(obj);
        ScriptedPrompt prompt;
        // The expected box has to be scripted before the call that raises it; verifyDone() then
        // confirms that it was really shown.
        prompt.expect({head + c.error, title, PromptIcon::Critical, PromptButtons::Ok},
                      PromptAnswer::Ok);
        obj.setTableProperty(c.table, c.item, c.field, c.value);
        prompt.verifyDone();
        EXPECT_EQ(snapshot(obj), before);
    }
}

TEST(CIObjectItems, OtherAccessorsLeaveErrorsToTheCaller)
{
    cIObject fresh;
    // Turns a call into its error number, with 0 for no error. Other exception types pass through
    // and fail the test. The numbers follow classic Visual Basic: 9 is a subscript out of range, 6
    // an overflow and 13 a type mismatch.
    auto errorNumber = [](auto &&call) {
        try {
            call();
        } catch (const AppError &error) {
            return error.number();
        }
        return 0;
    };
    // No list allocated yet.
    EXPECT_EQ(errorNumber([&] { fresh.ObjectProperty(1, pcCode); }), 9);
    EXPECT_EQ(errorNumber([&] { fresh.RelatProperty(1, pcRelName); }), 9);
    EXPECT_EQ(errorNumber([&] { fresh.TableProperty(1, pcSourceItem); }), 9);
    EXPECT_EQ(errorNumber([&] { fresh.field(0); }), 9);

    cIObject obj = fixture();
    EXPECT_EQ(errorNumber([&] { obj.ObjectProperty(3, pcCode); }), 9);
    EXPECT_EQ(errorNumber([&] { obj.setObjectProperty(-1, pcCode, 1); }), 9);
    // 70000 does not fit into 16 bits; the -1 for the mark below fails in the same way, because a
    // mark is an unsigned byte.
    EXPECT_EQ(errorNumber([&] { obj.setObjectProperty(1, pcSourceFPos, 70000); }), 6);
    EXPECT_EQ(errorNumber([&] { obj.setObjectProperty(1, pcLink, QStringLiteral("x")); }), 13);
    EXPECT_EQ(errorNumber([&] { obj.setObjectProperty(1, pcPriznak, -1); }), 6);
    EXPECT_EQ(errorNumber([&] { obj.setRelatProperty(2, pcRelLTable, 1); }), 9);
    EXPECT_EQ(errorNumber([&] { obj.table(2); }), 9);
    EXPECT_EQ(errorNumber([&] { obj.tableRef(-1); }), 9);
    EXPECT_EQ(errorNumber([&] { obj.fieldRef(3); }), 9);
    EXPECT_EQ(errorNumber([&] { obj.relation(2); }), 9);
    EXPECT_EQ(errorNumber([&] { obj.relationRef(2); }), 9);
    EXPECT_EQ(errorNumber([&] { obj.setCount(-1); }), 9);
    EXPECT_EQ(errorNumber([&] { obj.setPropertyCount(-1); }), 9);
    // Element 0 is allocated (and left empty).
    EXPECT_EQ(errorNumber([&] { obj.field(0); }), 0);
    // Field 2 is the last one allocated, so reading it succeeds and gives an empty text.
    EXPECT_EQ(obj.ObjectProperty(2, pcCode), QString());
}

TEST(CIObject, NewObjectIsEmpty)
{
    cIObject obj;
    EXPECT_EQ(obj.Count(), 0);
    EXPECT_EQ(obj.PropertyCount(), 0);
    EXPECT_EQ(obj.RelatCount(), 0);
    EXPECT_EQ(obj.OptionsStr(), QStringLiteral("00000000000000000000"));
    EXPECT_EQ(obj.Status(), 0);
    EXPECT_EQ(obj.CMode(), 0);
    EXPECT_EQ(obj.CPriority(), 0);
    EXPECT_FALSE(obj.InDiagramma());
    EXPECT_EQ(obj.Left(), 0.0f);
    EXPECT_EQ(obj.Top(), 0.0f);
    EXPECT_TRUE(obj.Location().isEmpty());
    EXPECT_TRUE(obj.SQL().isEmpty());
    EXPECT_TRUE(obj.ObjectName().isEmpty());
    // The name and link of the destination can be read before anything is set, whereas list items
    // of a new object raise error 9.
    EXPECT_EQ(obj.DestProperty(pcDestName), QString());
    EXPECT_EQ(obj.DestProperty(pcDestLink), 0);
}

TEST(CIObject, CountLetsStartTheListsAnew)
{
    cIObject obj = fixture();
    obj.setTableProperty(1, pcSourceItem, 0, QStringLiteral("A"));
    obj.setObjectProperty(1, pcCode, QStringLiteral("Код"));

    obj.setCount(2);
    EXPECT_EQ(obj.Count(), 2);
    // Index 1 is valid before and after, so the empty name proves that the old table was dropped
    // and not carried over.
    EXPECT_EQ(obj.TableProperty(1, pcSourceItem), QString());
    EXPECT_EQ(obj.TableProperty(2, pcFieldCount), 0);
    obj.setCount(0);
    EXPECT_EQ(obj.Count(), 0);
    EXPECT_THROW(obj.table(1), AppError);

    obj.setPropertyCount(3);
    EXPECT_EQ(obj.PropertyCount(), 3);
    EXPECT_EQ(obj.ObjectProperty(1, pcCode), QString());
    // The upper bound is inclusive: with a count of 3, field 3 exists.
    EXPECT_NO_THROW(obj.field(3));
}

TEST(CIObject, ClearPropertyKeepsCaptionAndOptionallyCodeAndLink)
{
    for (bool keep : {true, false}) {
        SCOPED_TRACE(keep);
        cIObject obj;
        obj.setPropertyCount(1);
        DestFieldRec &rec = obj.fieldRef(1);
        // Filled by position, so the order of the members in DestFieldRec matters here. All the
        // values differ from the defaults; otherwise a member that ClearProperty forgot would go
        // unnoticed.
        rec = DestFieldRec{7, QStringLiteral("Имя"), QStringLiteral("adChar"),
                           QStringLiteral("NAME"), 55, QStringLiteral("FIO"),
                           QStringLiteral("T"), 3, true, prName};
        obj.ClearProperty(1, keep);
        const DestFieldRec &after = obj.field(1);
        EXPECT_EQ(after.DEST_FPOS, 7);
        EXPECT_EQ(after.DEST_FNAME, QStringLiteral("Имя"));
        EXPECT_TRUE(after.DEST_FTYPE.isEmpty());
        EXPECT_TRUE(after.SOURCE_FNAME.isEmpty());
        EXPECT_TRUE(after.SOURCE_TNAME.isEmpty());
        EXPECT_EQ(after.SOURCE_FPOS, 0);
        EXPECT_FALSE(after.VISIBLE);
        EXPECT_EQ(after.PRIZNAK, prNone);
        // CODE and LINK share one switch: with keep they stay "NAME" and 55, without it both go
        // back to empty and 0.
        EXPECT_EQ(after.CODE, keep ? QStringLiteral("NAME") : QString());
        EXPECT_EQ(after.LINK, keep ? 55 : 0);
    }
}

TEST(CIObject, SetActiveTableSetsActiveSource)
{
    cIObject obj;
    // Two different numbers show that the active source comes from the first argument.
    obj.SetActiveTable(3, 9);
    EXPECT_EQ(obj.ActiveSource(), 3);
}
