// The look-ups over an object's destination fields, on a fixture object.
#include "engine/fieldvalues.h"
#include "platform/apperror.h"
#include "testutil.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

// Fields: position, code, source table, source field, SELECT column, mark.
cIObject fixture()
{
    // The rows are chosen so that wrong answers differ from right ones. Field 6 is not output, so
    // from there on the field position and the SELECT column part: field 7 is column 6, field 8 is
    // column 7, field 9 is column 8. The marks prFK and prPKFK and the code "Код" each occur
    // twice, which shows whether a look-up stops at the first match.
    const struct {
        const char *code;
        const char *table;
        const char *source;
        qint16 column;
        quint8 mark;
    } fields[] = {
        {"Код", "S", "KOD", 1, prCode},                  // 1
        {"Наименование", "S", "Name", 2, prName},        // 2
        {"PARENT", "P", "PAR", 3, prPKFK},               // 3
        {"REF", "R", "REF_ID", 4, prFK},                 // 4
        {"Дата начала", "S", "D1", 5, prNone},           // 5
        {"HIDDEN", "S", "H", 0, prFK},                   // 6: not output
        {"Дата окончания", "S", "D2", 6, prPK},          // 7
        {"PARENT2", "Q", "PAR2", 7, prPKFK},             // 8
        {"Код", "S", "KOD2", 8, prObject},               // 9: second field with code "Код"
    };
    cIObject obj;
    // The count is taken from the table, but the expected numbers in the test are not. A row
    // inserted in the middle shifts the positions after it, and a row added at the end affects the
    // cases that search from position 9.
    obj.setPropertyCount(static_cast<qint16>(std::size(fields)));
    qint16 i = 0;
    for (const auto &f : fields) {
        // Positions start at 1, so the counter is raised before it is used; the first row of the
        // table becomes field 1.
        DestFieldRec &rec = obj.fieldRef(++i);
        rec.CODE = QString::fromUtf8(f.code);
        rec.SOURCE_TNAME = QString::fromUtf8(f.table);
        rec.SOURCE_FNAME = QString::fromUtf8(f.source);
        rec.SOURCE_FPOS = f.column;
        rec.PRIZNAK = f.mark;
        // Visibility follows from the column, so HIDDEN with column 0 is the one field marked as
        // not visible.
        rec.VISIBLE = f.column > 0;
    }
    return obj;
}

}  // namespace

// Two kinds of number are easy to mix up here. The SourcePos functions give a SELECT column, the
// PropIndex functions a field position, and both give 0 for nothing found. Because a field that is
// not output also has column 0, a 0 from SourcePosByCode for HIDDEN looks the same as an absent
// code.
TEST(FieldLookups, ScanFamilyOnAFixtureObject)
{
    // The calls below hold this object by reference, so it has to outlive the table; being
    // constant, it also cannot be changed by one case for the next.
    const cIObject obj = fixture();
    // The last argument of the After functions is a field position, and the search begins behind
    // it. For prPKFK after 3 the next match is field 8, so SourcePosByRoleAfter gives its column,
    // 7. Starting at or beyond the last field gives 0, while starting from 0 scans all fields.
    // Marks are compared exactly: a prPKFK field is found neither as prFK nor as prPK.
    const struct {
        const char *name;
        // Wrapping each call lets look-ups that return numbers, texts and flags share one table.
        // The checks IsFKField, IsKeyField and IsDateRangeField take a column, not a position:
        // IsKeyField for 6 is true because column 6 belongs to field 7, marked prPK, whereas field
        // 6 is marked prFK.
        std::function<QVariant()> call;
        // Not found looks different by function. PropCodeBy gives the text "0", also for a
        // selector other than 16 (by column) or 17 (by mark), while SourceFieldRefBy gives an
        // empty text in the same situations. Column 0 is not treated as missing: PropCodeBy with
        // 16 and 0 gives HIDDEN.
        QVariant expected;
    } cases[] = {
        {"role_CODE", [&] { return SourcePosByRole(obj, prCode); }, 1},
        {"role_PKFK_found_as_4", [&] { return SourcePosByRole(obj, prPKFK); }, 3},
        {"role_FK_skips_PKFK", [&] { return SourcePosByRole(obj, prFK); }, 4},
        {"role_PK_skips_PKFK", [&] { return SourcePosByRole(obj, prPK); }, 6},
        {"role_absent", [&] { return SourcePosByRole(obj, 7); }, 0},
        {"role_after_0_scans_all", [&] { return SourcePosByRoleAfter(obj, prCode, 0); }, 1},
        {"role_after_first", [&] { return SourcePosByRoleAfter(obj, prPKFK, 3); }, 7},
        {"role_after_last_match", [&] { return SourcePosByRoleAfter(obj, prPKFK, 8); }, 0},
        {"role_after_count", [&] { return SourcePosByRoleAfter(obj, prObject, 9); }, 0},
        {"role_after_past_count", [&] { return SourcePosByRoleAfter(obj, prCode, 100); }, 0},
        {"role_after_at_count_minus_one",
         [&] { return SourcePosByRoleAfter(obj, prObject, 8); }, 8},
        {"index_by_role", [&] { return PropIndexByRole(obj, prFK); }, 4},
        {"index_by_role_absent", [&] { return PropIndexByRole(obj, 7); }, 0},
        {"index_by_role_after", [&] { return PropIndexByRoleAfter(obj, prFK, 4); }, 6},
        {"index_by_role_after_end", [&] { return PropIndexByRoleAfter(obj, prFK, 6); }, 0},
        {"index_by_role_after_0", [&] { return PropIndexByRoleAfter(obj, prName, 0); }, 2},
        {"index_by_column", [&] { return PropIndexBySourcePos(obj, 6); }, 7},
        {"index_by_column_0_finds_not_output", [&] { return PropIndexBySourcePos(obj, 0); }, 6},
        {"index_by_column_absent", [&] { return PropIndexBySourcePos(obj, 42); }, 0},
        {"column_by_source_field_any_case",
         [&] { return SourcePosByFieldName(obj, QStringLiteral("name")); }, 2},
        {"column_by_source_field_absent",
         [&] { return SourcePosByFieldName(obj, QStringLiteral("NAM")); }, 0},
        {"column_by_code_first", [&] { return SourcePosByCode(obj, QStringLiteral("Код")); }, 1},
        {"column_by_code_exact_case",
         [&] { return SourcePosByCode(obj, QStringLiteral("ref")); }, 0},
        {"column_by_code_hidden", [&] { return SourcePosByCode(obj, QStringLiteral("HIDDEN")); },
         0},
        {"code_by_column", [&] { return PropCodeBy(obj, 16, 4); }, QStringLiteral("REF")},
        {"code_by_column_text_value",
         [&] { return PropCodeBy(obj, 16, QStringLiteral("2")); }, QStringLiteral("Наименование")},
        {"code_by_column_0", [&] { return PropCodeBy(obj, 16, 0); }, QStringLiteral("HIDDEN")},
        {"code_by_column_absent", [&] { return PropCodeBy(obj, 16, 42); }, QStringLiteral("0")},
        {"code_by_mark", [&] { return PropCodeBy(obj, 17, prPKFK); }, QStringLiteral("PARENT")},
        {"code_by_mark_absent", [&] { return PropCodeBy(obj, 17, 7); }, QStringLiteral("0")},
        {"code_by_other_item", [&] { return PropCodeBy(obj, 10, QStringLiteral("Код")); },
         QStringLiteral("0")},
        {"ref_by_column", [&] { return SourceFieldRefBy(obj, 16, 3); }, QStringLiteral("P.PAR")},
        {"ref_by_mark", [&] { return SourceFieldRefBy(obj, 17, prName); },
         QStringLiteral("S.Name")},
        {"ref_by_column_absent", [&] { return SourceFieldRefBy(obj, 16, 42); }, QString()},
        {"ref_by_other_item", [&] { return SourceFieldRefBy(obj, 14, 1); }, QString()},
        {"fk_field", [&] { return IsFKField(obj, 4); }, true},
        {"fk_field_not_for_PKFK", [&] { return IsFKField(obj, 3); }, false},
        {"fk_field_absent_column", [&] { return IsFKField(obj, 42); }, false},
        {"key_field_CODE", [&] { return IsKeyField(obj, 1); }, true},
        {"key_field_PK", [&] { return IsKeyField(obj, 6); }, true},
        {"key_field_not_for_PKFK", [&] { return IsKeyField(obj, 3); }, false},
        {"key_field_not_for_NAME", [&] { return IsKeyField(obj, 2); }, false},
        {"key_field_absent_column", [&] { return IsKeyField(obj, 42); }, false},
        {"key_field2_CODE", [&] { return IsKeyField2(obj, 1); }, true},
        {"key_field2_PKFK", [&] { return IsKeyField2(obj, 7); }, false},
        {"date_range_start", [&] { return IsDateRangeField(obj, 5); }, true},
        {"date_range_end", [&] { return IsDateRangeField(obj, 6); }, true},
        {"date_range_other", [&] { return IsDateRangeField(obj, 1); }, false},
        {"date_range_absent_column", [&] { return IsDateRangeField(obj, 42); }, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QVariant result = c.call();
        EXPECT_EQ(result, c.expected);
        // Holds the kind of result apart from its value: the "0" of PropCodeBy has to remain text,
        // and the 0 of the position look-ups a number. Integer widths are not told apart here.
        EXPECT_EQ(result.typeId() == QMetaType::QString, c.expected.typeId() == QMetaType::QString);
    }
}

// An object without fields gives the same answers as a failed search. Column 0, which finds field
// 6 in the fixture, finds nothing here because there is no field to hold it.
TEST(FieldLookups, ObjectWithoutFieldsFindsNothing)
{
    const cIObject empty;
    EXPECT_EQ(SourcePosByRole(empty, prCode), 0);
    EXPECT_EQ(PropIndexBySourcePos(empty, 0), 0);
    EXPECT_EQ(PropCodeBy(empty, 16, 1), QStringLiteral("0"));
    EXPECT_EQ(SourceFieldRefBy(empty, 17, 1), QString());
    EXPECT_FALSE(IsKeyField(empty, 1));
}

// A value that cannot be used as a number of the right range is an error, not a failed search. The
// text "2" is accepted as column 2 in the table above, but "x" is no number at all; mark 7 is
// merely absent, but 300 does not fit the quint8 in which the fixture keeps a mark.
TEST(FieldLookups, ErrorsGoToTheCaller)
{
    cIObject obj = fixture();
    EXPECT_THROW(PropCodeBy(obj, 16, QStringLiteral("x")), platform::AppError);
    EXPECT_THROW(SourceFieldRefBy(obj, 17, 300), platform::AppError);
}
