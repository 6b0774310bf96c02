// Failures of saving and loading: what is shown, exactly, and that nothing
// stored or loaded before is lost.
#include "fixture.h"

#include "platform/apperror.h"
#include "platform/connection.h"
#include "platform/prompt.h"
#include "platform/secrets.h"
#include "schema/ciobject.h"
#include "schema/decl.h"
#include "schema/shemafile.h"
#include "schema/shemaload.h"
#include "schema/shemasave.h"
#include "scriptedprompt.h"
#include "testutil.h"

#include <QDir>
#include <QFile>
#include <functional>

using namespace platform;
using shemafile::SaveStep;

namespace {

// Spells out all four parts of a box with an empty title, no icon and one Ok button. Requests are
// compared whole, so a message that gains a title or an icon no longer matches.
PromptRequest plain(const QString &text)
{
    return {text, QString(), PromptIcon::None, PromptButtons::Ok};
}

// A save probe that fails the save at the given step.
shemafile::SaveProbe failingAt(SaveStep failing, int index = 0)
{
    // The captures are by value because the returned function outlives the parameters of
    // failingAt.
    return [=](SaveStep step, int n) {
        // Both parts must match: failingAt(SaveStep::Object, 3) lets objects 1 and 2 through and
        // throws at the third, so the fault hits a save that is already partly done. The cases for
        // other steps use index 0.
        if (step == failing && n == index)
            throw AppError(-1, QString(), QStringLiteral("injected"));
    };
}

}  // namespace

// Breaks a save at four different steps and compares a full dump of the file with one taken
// before. The file holds two schemas, so the dump covers both the copy being replaced and a
// neighbour the save has no business with.
TEST_F(SchemaFileTest, FailedSaveKeepsTheEarlierCopyAndReportsFailure)
{
    // The wrapper text depends on where the fault lands. Faults in the object and diagram steps
    // carry the name of the function that writes them, while those after the removal and before
    // the commit are reported by SaveShema itself.
    const struct {
        const char *name;
        SaveStep step;
        int index;
        QString message;
    } cases[] = {
        {"third object", SaveStep::Object, 3,
         QStringLiteral("Erorr in SaveShemaObjects() function: injected")},
        {"after removal", SaveStep::Removed, 0,
         QStringLiteral("Сбой в функции SaveShema() :injected")},
        {"diagram", SaveStep::Diagram, 0,
         QStringLiteral("Erorr in SaveDiagramm() function: injected")},
        {"before commit", SaveStep::BeforeCommit, 0,
         QStringLiteral("Сбой в функции SaveShema() :injected")},
    };
    const QString path = file(QStringLiteral("keep.mdb"));
    buildFixtureSchema(QStringLiteral("Другая"));
    saveAsNew(path);
    // Built last, so this is the schema in memory that the failing saves below try to replace; the
    // first one only sits in the same file.
    buildFixtureSchema(QStringLiteral("Схема"));
    saveAsNew(path);
    const QStringList stored = dumpFile(path);

    for (const auto &item : cases) {
        // A changed schema in memory.
        state::schema().object(1).setSQL(QStringLiteral("SELECT changed"));
        // Set by hand so that the check after the save means something: a failed save has to leave
        // the schema marked as changed, or the user's edit would look stored.
        state::schema().bShemaChanged = true;
        // Holds the pointer itself, so the later comparison is for the same connection object and
        // not merely for one open on the same file.
        const auto connection = state::connections().cnnShema;
        ScriptedPrompt prompt;
        prompt.expect(plain(item.message), PromptAnswer::Ok);
        saveProbe.set(failingAt(item.step, item.index));
        EXPECT_FALSE(SaveShema()) << item.name;
        prompt.verifyDone();
        // Counts most for the faults after the first writes: the rows already removed or rewritten
        // have to be back, for the failing schema and its neighbour alike.
        EXPECT_EQ(dumpFile(path), stored) << item.name;
        EXPECT_TRUE(state::schema().bShemaChanged) << item.name;
        EXPECT_EQ(state::connections().cnnShema, connection) << item.name;
        // The object step runs under a progress display, and the failure must still end with
        // hiding it, or the bar would stay on the form.
        if (item.step == SaveStep::Object) {
            EXPECT_TRUE(form.calls.endsWith(QStringLiteral("HideStatusProgress")));
        }
    }

    // Save As: into the same file the earlier copy stays; a file made for the
    // save is removed again; the file name and caption stay.
    const QString caption = form.windowCaption;
    // The probe stays set for both targets of the loop. Failing at the third object means that the
    // save into the fresh file has already begun when it breaks.
    saveProbe.set(failingAt(SaveStep::Object, 3));
    const QString fresh = file(QStringLiteral("fresh.mdb"));
    for (const QString &target : {path, fresh}) {
        ScriptedPrompt prompt;
        // Only the known file already holds a schema of this name, so only there does the replace
        // question come before the failure. The fresh file goes straight to the error box.
        if (target == path)
            prompt.expect({QStringLiteral("Схема конвертирования 'Схема' уже сохранена в файле ") +
                               path + QStringLiteral("\nЗаменить?"),
                           QString(), PromptIcon::Question, PromptButtons::YesNo},
                          PromptAnswer::Yes);
        prompt.expect(plain(QStringLiteral("Erorr in SaveShemaObjects() function: injected")),
                      PromptAnswer::Ok);
        dialog.answers = {target};
        EXPECT_FALSE(SaveShemaAs(dialog));
        prompt.verifyDone();
    }
    EXPECT_EQ(dumpFile(path), stored);
    // The name must be free again: a half-written file left here would later look like a schema
    // file.
    EXPECT_FALSE(QFile::exists(fresh));
    EXPECT_EQ(state::schema().strShemaFile, path);
    EXPECT_EQ(form.windowCaption, caption);

    // Without the fault the same save goes through.
    saveProbe.set(nullptr);
    // Nothing is scripted, as a save that succeeds into the known file has nothing to ask or
    // report.
    ScriptedPrompt prompt;
    EXPECT_TRUE(SaveShema());
    EXPECT_FALSE(state::schema().bShemaChanged);
}

// Damages a copy of a two-schema file in one way per case, then tries to load the damaged schema
// twice: by its id inside the open file, and through the open command from another file. Both must
// show exactly one box and leave the good schema, its rows, its file name and its connection as
// they were.
TEST_F(SchemaFileTest, FailedLoadKeepsThePreviousSchema)
{
    const QString path = file(QStringLiteral("load.mdb"));
    buildFixtureSchema(QStringLiteral("Плохая"));
    saveAsNew(path);
    // The second schema goes into the same file. It is the one that is loaded when the damage
    // strikes, and in the cases limited to one schema it also has to stay loadable beside its
    // damaged neighbour.
    buildFixtureSchema(QStringLiteral("Хорошая"));
    saveAsNew(path);
    // The id is read back from the file; it fills the %1 of the damage statements and of some
    // expected messages.
    const qint32 bad = shemaIdIn(path, QStringLiteral("Плохая"));

    // A damaged value refuses the schema, naming table, owner and column.
    auto damaged = [](const QString &text) {
        // Damage boxes differ from the plain ones: they have a title and the critical icon, and
        // the text starts with the table name given by the case.
        return PromptRequest{QStringLiteral("Схема повреждена: таблица ") + text,
                             QStringLiteral("Открытие схемы"), PromptIcon::Critical,
                             PromptButtons::Ok};
    };
    // Leaves %1 open on purpose. The text is appended to a damage statement first, and the id is
    // filled in later for the whole statement in one go.
    const QString firstObject =
        QStringLiteral("(SELECT OBJECT_ID FROM sobject WHERE SHEMA_ID = %1 AND OBJECT_POS = 1)");
    // The second object has quotes inside its own name, so cases built on it also check that
    // messages show such a name unchanged.
    const QString secondObject =
        QStringLiteral("(SELECT OBJECT_ID FROM sobject WHERE SHEMA_ID = %1 AND OBJECT_POS = 2)");
    // Some cases differ only in which check answers first. A DGR_FK of 70000 fails the 16-bit
    // range, while 1000 fits that range and fails because the object has 4 fields. Likewise DGR_PK
    // 5 is one past the 4 fields. Setting only DGR_RTYPE to 1 on relation 2 makes its right end 0
    // invalid, so the type decides whether 0 is accepted there.
    const struct {
        // Printed with failed checks, as the loop gives no other hint which case broke.
        const char *name;
        // One or more SQL statements separated by a semicolon and a space. The missing-header case
        // deletes from the innermost rows outwards and the header last, so no orphan rows remain;
        // with orphans left, the owner check would answer instead of the look-up of the schema.
        QString damage;
        // Names the damaged place by what is still readable. When the object name itself is too
        // long, the message falls back to the object's number, 4, instead of quoting 255
        // characters.
        PromptRequest message;
        // Used by the three over-length cases. Two of them sit one past their limit, 255 against
        // 254 and 1048577 against 1048576, so an off-by-one in the check shows. The third is far
        // past it, with a million characters against 128.
        QVariant value = QVariant();  // bound to the damage statement when valid
        // Set for rows whose owner key matches no owner. Such a row cannot be assigned to one
        // schema, so it blocks the whole file: an object moved to schema 77 also stops its
        // undamaged neighbour from loading.
        bool fileWide = false;        // no schema of the damaged file loads
    } cases[] = {
        {"settings list", QStringLiteral("UPDATE shema SET LOCATION = 'a,b' WHERE SHEMA_ID = %1"),
         plain(QStringLiteral("Erorr in LoadShemaAtrib() function: Недопустимое значение в "
                              "настройках соединения: 'a,b'"))},
        {"destination type", QStringLiteral("UPDATE shema SET DEST_TYPE = 3 WHERE SHEMA_ID = %1"),
         damaged(QStringLiteral("shema, схема 'Плохая', поле DEST_TYPE: значение 3 вне "
                                "допустимого диапазона (1..1)"))},
        {"destination type Null",
         QStringLiteral("UPDATE shema SET DEST_TYPE = NULL WHERE SHEMA_ID = %1"),
         damaged(QStringLiteral("shema, схема 'Плохая', поле DEST_TYPE: значение не задано "
                                "(Null)"))},
        {"missing header",
         QStringLiteral("DELETE FROM sfields WHERE SOURCE_ID IN (SELECT SOURCE_ID FROM osource "
                        "WHERE OBJECT_ID IN (SELECT OBJECT_ID FROM sobject WHERE SHEMA_ID = %1)); "
                        "DELETE FROM osource WHERE OBJECT_ID IN (SELECT OBJECT_ID FROM sobject "
                        "WHERE SHEMA_ID = %1); "
                        "DELETE FROM ofields WHERE OBJECT_ID IN (SELECT OBJECT_ID FROM sobject "
                        "WHERE SHEMA_ID = %1); "
                        "DELETE FROM srelation WHERE OBJECT_ID IN (SELECT OBJECT_ID FROM sobject "
                        "WHERE SHEMA_ID = %1); "
                        "DELETE FROM sobject WHERE SHEMA_ID = %1; "
                        "DELETE FROM diagr WHERE SHEMA_ID = %1; "
                        "DELETE FROM shema WHERE SHEMA_ID = %1"),
         plain(QStringLiteral("Erorr in LoadShemaAtrib() function: Схема не найдена в файле (код ") +
               QString::number(bad) + QLatin1Char(')'))},
        {"priority out of range", QStringLiteral("UPDATE sobject SET C_PRIORITY = 100000 "
                                                 "WHERE SHEMA_ID = %1 AND OBJECT_POS = 3"),
         damaged(QStringLiteral("sobject, объект 'Должности', поле C_PRIORITY: значение 100000 "
                                "вне допустимого диапазона (-32768..32767)"))},
        {"mode Null", QStringLiteral("UPDATE sobject SET C_MODE = NULL "
                                     "WHERE SHEMA_ID = %1 AND OBJECT_POS = 1"),
         damaged(QStringLiteral("sobject, объект 'Отделы', поле C_MODE: значение не задано "
                                "(Null)"))},
        {"mode missing", QStringLiteral("ALTER TABLE sobject RENAME COLUMN C_MODE TO C_MODE_OLD"),
         damaged(QStringLiteral("sobject, объект 'Отделы', поле C_MODE: столбец отсутствует в "
                                "файле"))},
        {"mode fractional", QStringLiteral("UPDATE sobject SET C_MODE = '1.5' "
                                           "WHERE SHEMA_ID = %1 AND OBJECT_POS = 1"),
         damaged(QStringLiteral("sobject, объект 'Отделы', поле C_MODE: значение 1.5 не является "
                                "целым числом"))},
        {"mode outside its set", QStringLiteral("UPDATE sobject SET C_MODE = 77 "
                                                "WHERE SHEMA_ID = %1 AND OBJECT_POS = 2"),
         damaged(QStringLiteral("sobject, объект 'Проводки 'главные'', поле C_MODE: значение 77 "
                                "вне допустимого набора (0, 1, 2)"))},
        {"flag as text", QStringLiteral("UPDATE sobject SET IN_DIAGR = 'да' "
                                        "WHERE SHEMA_ID = %1 AND OBJECT_POS = 4"),
         damaged(QStringLiteral("sobject, объект 'Таблица', поле IN_DIAGR: значение 'да' не "
                                "является целым числом"))},
        {"destination code too long", QStringLiteral("UPDATE sobject SET DEST_CODE = ? "
                                                     "WHERE SHEMA_ID = %1 AND OBJECT_POS = 1"),
         damaged(QStringLiteral("sobject, объект 'Отделы', поле DEST_CODE: текст длиной 1000000 "
                                "симв. длиннее допустимых 128 симв.")),
         QString(1000000, QLatin1Char('7'))},
        {"object name too long", QStringLiteral("UPDATE sobject SET OBJECT_NAME = ? "
                                                "WHERE SHEMA_ID = %1 AND OBJECT_POS = 4"),
         damaged(QStringLiteral("sobject, объект № 4, поле OBJECT_NAME: текст длиной 255 симв. "
                                "длиннее допустимых 254 симв.")),
         QString(255, QChar(0x0416))},
        {"statement too long", QStringLiteral("UPDATE sobject SET SQL = ? "
                                              "WHERE SHEMA_ID = %1 AND OBJECT_POS = 2"),
         damaged(QStringLiteral("sobject, объект 'Проводки 'главные'', поле SQL: текст длиной "
                                "1048577 симв. длиннее допустимых 1048576 симв.")),
         QString(1048577, QLatin1Char(' '))},
        {"source type as text", QStringLiteral("UPDATE osource SET SOURCE_TYPE = 'DBF' "
                                               "WHERE OBJECT_ID IN ") + secondObject,
         damaged(QStringLiteral("osource, объект 'Проводки 'главные'', источник 1, поле "
                                "SOURCE_TYPE: значение 'DBF' не является целым числом"))},
        {"source type outside its set", QStringLiteral("UPDATE osource SET SOURCE_TYPE = 99 "
                                                       "WHERE SOURCE_POS = 2 AND OBJECT_ID IN ") +
                                            firstObject,
         damaged(QStringLiteral("osource, объект 'Отделы', источник 2, поле SOURCE_TYPE: "
                                "значение 99 вне допустимого набора (1, 2)"))},
        {"column fractional", QStringLiteral("UPDATE ofields SET SOURCE_FPOS = 1.75 "
                                             "WHERE DEST_FPOS = 2 AND OBJECT_ID IN ") +
                                  firstObject,
         damaged(QStringLiteral("ofields, объект 'Отделы', строка 2, поле SOURCE_FPOS: значение "
                                "1.75 не является целым числом"))},
        {"column missing", QStringLiteral("ALTER TABLE ofields RENAME COLUMN SOURCE_FPOS TO POS"),
         damaged(QStringLiteral("ofields, объект 'Отделы', строка 1, поле SOURCE_FPOS: столбец "
                                "отсутствует в файле"))},
        {"column Null", QStringLiteral("UPDATE ofields SET SOURCE_FPOS = NULL "
                                       "WHERE DEST_FPOS = 3 AND OBJECT_ID IN ") + secondObject,
         damaged(QStringLiteral("ofields, объект 'Проводки 'главные'', строка 3, поле "
                                "SOURCE_FPOS: значение не задано (Null)"))},
        {"negative column", QStringLiteral("UPDATE ofields SET SOURCE_FPOS = -1 "
                                           "WHERE DEST_FPOS = 1 AND OBJECT_ID IN ") + firstObject,
         damaged(QStringLiteral("ofields, объект 'Отделы', строка 1, поле SOURCE_FPOS: значение "
                                "-1 вне допустимого диапазона (0..32767)"))},
        {"mark outside its set", QStringLiteral("UPDATE ofields SET PRIZNAK = 7 "
                                                "WHERE DEST_FPOS = 4 AND OBJECT_ID IN ") +
                                     firstObject,
         damaged(QStringLiteral("ofields, объект 'Отделы', строка 4, поле PRIZNAK: значение 7 "
                                "вне допустимого набора (0, 1, 2, 3, 4, 5, 6)"))},
        // Order numbers: required whole numbers, one per row of their owner.
        {"field order Null", QStringLiteral("UPDATE ofields SET DEST_FPOS = NULL "
                                            "WHERE DEST_FPOS = 2 AND OBJECT_ID IN ") + firstObject,
         damaged(QStringLiteral("ofields, объект 'Отделы', строка 2, поле DEST_FPOS: значение не "
                                "задано (Null)"))},
        {"field order past 16 bits", QStringLiteral("UPDATE ofields SET DEST_FPOS = 99999 "
                                                    "WHERE DEST_FPOS = 3 AND OBJECT_ID IN ") +
                                         firstObject,
         damaged(QStringLiteral("ofields, объект 'Отделы', строка 3, поле DEST_FPOS: значение "
                                "99999 вне допустимого диапазона (1..4)"))},
        {"field order as text", QStringLiteral("UPDATE ofields SET DEST_FPOS = 'abc' "
                                               "WHERE DEST_FPOS = 1 AND OBJECT_ID IN ") +
                                    secondObject,
         damaged(QStringLiteral("ofields, объект 'Проводки 'главные'', строка 1, поле DEST_FPOS: "
                                "значение 'abc' не является целым числом"))},
        {"two fields at one place", QStringLiteral("UPDATE ofields SET DEST_FPOS = 2 "
                                                   "WHERE DEST_FPOS = 4 AND OBJECT_ID IN ") +
                                        firstObject,
         damaged(QStringLiteral("ofields, объект 'Отделы', поле DEST_FPOS: значение 2 у "
                                "нескольких строк, порядок неоднозначен"))},
        {"field order column missing",
         QStringLiteral("ALTER TABLE ofields RENAME COLUMN DEST_FPOS TO POS"),
         damaged(QStringLiteral("ofields, объект 'Отделы', строка 1, поле DEST_FPOS: столбец "
                                "отсутствует в файле"))},
        {"key column missing",
         QStringLiteral("ALTER TABLE osource RENAME COLUMN OBJECT_ID TO OWNER"),
         plain(QStringLiteral("Erorr in LoadShemaAtrib() function: таблица osource: no such "
                              "column: t.OBJECT_ID"))},
        {"two objects at one place", QStringLiteral("UPDATE sobject SET OBJECT_POS = 1 "
                                                    "WHERE SHEMA_ID = %1 AND OBJECT_POS = 3"),
         damaged(QStringLiteral("sobject, схема 'Плохая', поле OBJECT_POS: значение 1 у "
                                "нескольких строк, порядок неоднозначен"))},
        {"object order fractional", QStringLiteral("UPDATE sobject SET OBJECT_POS = 2.5 "
                                                   "WHERE SHEMA_ID = %1 AND OBJECT_POS = 2"),
         damaged(QStringLiteral("sobject, объект 'Проводки 'главные'', поле OBJECT_POS: значение "
                                "2.5 не является целым числом"))},
        {"source order Null", QStringLiteral("UPDATE osource SET SOURCE_POS = NULL "
                                             "WHERE SOURCE_POS = 2 AND OBJECT_ID IN ") +
                                  firstObject,
         damaged(QStringLiteral("osource, объект 'Отделы', источник 2, поле SOURCE_POS: значение "
                                "не задано (Null)"))},
        {"source field order 0",
         QStringLiteral("UPDATE sfields SET SF_POS = 0 WHERE SF_POS = 1 AND SOURCE_ID IN "
                        "(SELECT SOURCE_ID FROM osource WHERE SOURCE_POS = 1 AND OBJECT_ID IN ") +
             firstObject + QLatin1Char(')'),
         damaged(QStringLiteral("sfields, объект 'Отделы', источник 1, строка 1, поле SF_POS: "
                                "значение 0 вне допустимого диапазона (1..2)"))},
        {"two joins at one place", QStringLiteral("UPDATE srelation SET SREL_POS = 1 "
                                                  "WHERE SREL_POS = 2 AND OBJECT_ID IN ") +
                                       firstObject,
         damaged(QStringLiteral("srelation, объект 'Отделы', поле SREL_POS: значение 1 у "
                                "нескольких строк, порядок неоднозначен"))},
        {"relation order as text", QStringLiteral("UPDATE diagr SET DGR_POS = 'x' "
                                                  "WHERE SHEMA_ID = %1 AND DGR_POS = 2"),
         damaged(QStringLiteral("diagr, связь 2, поле DGR_POS: значение 'x' не является целым "
                                "числом"))},
        {"join table Null", QStringLiteral("UPDATE srelation SET SREL_LTABLE = NULL "
                                           "WHERE SREL_POS = 2 AND OBJECT_ID IN ") + firstObject,
         damaged(QStringLiteral("srelation, объект 'Отделы', объединение 2, поле SREL_LTABLE: "
                                "значение не задано (Null)"))},
        {"diagram number out of range",
         QStringLiteral("UPDATE diagr SET DGR_FK = 70000 WHERE SHEMA_ID = %1"),
         damaged(QStringLiteral("diagr, связь 1, поле DGR_FK: значение 70000 вне допустимого "
                                "диапазона (-32768..32767)"))},
        {"relation to no object",
         QStringLiteral("UPDATE diagr SET DGR_ROBJECT = 999 WHERE SHEMA_ID = %1 AND DGR_POS = 3"),
         damaged(QStringLiteral("diagr, связь 3, поле DGR_ROBJECT: объекта 999 нет в схеме "
                                "(объектов: 4)"))},
        {"relation from no object",
         QStringLiteral("UPDATE diagr SET DGR_LOBJECT = 0 WHERE SHEMA_ID = %1 AND DGR_POS = 1"),
         damaged(QStringLiteral("diagr, связь 1, поле DGR_LOBJECT: объекта 0 нет в схеме "
                                "(объектов: 4)"))},
        {"right end 0 of another type",
         QStringLiteral("UPDATE diagr SET DGR_RTYPE = 1 WHERE SHEMA_ID = %1 AND DGR_POS = 2"),
         damaged(QStringLiteral("diagr, связь 2, поле DGR_ROBJECT: объекта 0 нет в схеме "
                                "(объектов: 4)"))},
        {"foreign key past the fields",
         QStringLiteral("UPDATE diagr SET DGR_FK = 1000 WHERE SHEMA_ID = %1 AND DGR_POS = 1"),
         damaged(QStringLiteral("diagr, связь 1, поле DGR_FK: у объекта 'Отделы' нет поля "
                                "приемника 1000 (полей: 4)"))},
        {"negative key", QStringLiteral("UPDATE diagr SET DGR_PK = -3 WHERE SHEMA_ID = %1 AND "
                                        "DGR_POS = 3"),
         damaged(QStringLiteral("diagr, связь 3, поле DGR_PK: у объекта 'Отделы' нет поля "
                                "приемника -3 (полей: 4)"))},
        {"key past the fields", QStringLiteral("UPDATE diagr SET DGR_PK = 5 WHERE SHEMA_ID = %1 "
                                               "AND DGR_POS = 3"),
         damaged(QStringLiteral("diagr, связь 3, поле DGR_PK: у объекта 'Отделы' нет поля "
                                "приемника 5 (полей: 4)"))},
        // Positions are 1 to the number of rows of their owner: one past it would
        // move the row, and what points at it by its place.
        {"field position past the count",
         QStringLiteral("UPDATE ofields SET DEST_FPOS = 9 WHERE DEST_FPOS = 2 AND OBJECT_ID IN ") +
             firstObject,
         damaged(QStringLiteral("ofields, объект 'Отделы', строка 2, поле DEST_FPOS: значение 9 "
                                "вне допустимого диапазона (1..4)"))},
        {"object position past the count",
         QStringLiteral("UPDATE sobject SET OBJECT_POS = 8 WHERE SHEMA_ID = %1 AND OBJECT_POS = 2"),
         damaged(QStringLiteral("sobject, объект 'Проводки 'главные'', поле OBJECT_POS: значение 8 "
                                "вне допустимого диапазона (1..4)"))},
        {"source position past the count",
         QStringLiteral("UPDATE osource SET SOURCE_POS = 9 WHERE SOURCE_POS = 1 AND OBJECT_ID IN ") +
             firstObject,
         damaged(QStringLiteral("osource, объект 'Отделы', источник 1, поле SOURCE_POS: значение 9 "
                                "вне допустимого диапазона (1..3)"))},
        {"source field position past the count",
         QStringLiteral("UPDATE sfields SET SF_POS = SF_POS + 100 WHERE SF_POS = 1 AND SOURCE_ID IN "
                        "(SELECT SOURCE_ID FROM osource WHERE SOURCE_POS = 1 AND OBJECT_ID IN ") +
             firstObject + QLatin1Char(')'),
         damaged(QStringLiteral("sfields, объект 'Отделы', источник 1, строка 1, поле SF_POS: "
                                "значение 101 вне допустимого диапазона (1..2)"))},
        // A row whose owner key names no owner row belongs to no schema or object.
        {"header key changed", QStringLiteral("UPDATE shema SET SHEMA_ID = 99 WHERE SHEMA_ID = %1"),
         damaged(QStringLiteral("sobject, объект 'Отделы' (строка 1), поле SHEMA_ID: схемы с "
                                "кодом %1 в файле нет").arg(bad)),
         QVariant(), true},
        {"object of no schema",
         QStringLiteral("UPDATE sobject SET SHEMA_ID = 77 WHERE SHEMA_ID = %1 AND OBJECT_POS = 2"),
         damaged(QStringLiteral("sobject, объект 'Проводки 'главные'' (строка 2), поле SHEMA_ID: "
                                "схемы с кодом 77 в файле нет")),
         QVariant(), true},
        {"relation of no schema",
         QStringLiteral("UPDATE diagr SET SHEMA_ID = 77 WHERE SHEMA_ID = %1 AND DGR_POS = 2"),
         damaged(QStringLiteral("diagr, связь (строка 2), поле SHEMA_ID: схемы с кодом 77 в файле "
                                "нет")),
         QVariant(), true},
        {"source of no object",
         QStringLiteral("UPDATE osource SET OBJECT_ID = 777 WHERE SOURCE_POS = 2 AND OBJECT_ID IN ") +
             firstObject,
         damaged(QStringLiteral("osource, источник 'ORG' (строка 2), поле OBJECT_ID: объекта с "
                                "кодом 777 в файле нет")),
         QVariant(), true},
        {"field mapping of no object",
         QStringLiteral("UPDATE ofields SET OBJECT_ID = NULL WHERE DEST_FPOS = 3 AND OBJECT_ID IN ") +
             firstObject,
         damaged(QStringLiteral("ofields, поле приемника 'Родитель' (строка 3), поле OBJECT_ID: "
                                "значение не задано (Null)")),
         QVariant(), true},
        {"join of no object",
         QStringLiteral("UPDATE srelation SET OBJECT_ID = 778 WHERE SREL_POS = 1 AND OBJECT_ID IN ") +
             firstObject,
         damaged(QStringLiteral("srelation, объединение 'ORG-ORG_1' (строка 1), поле OBJECT_ID: "
                                "объекта с кодом 778 в файле нет")),
         QVariant(), true},
        {"source column of no source",
         QStringLiteral("UPDATE sfields SET SOURCE_ID = 779 WHERE SF_POS = 2 AND SOURCE_ID IN "
                        "(SELECT SOURCE_ID FROM osource WHERE SOURCE_POS = 1 AND OBJECT_ID IN ") +
             firstObject + QLatin1Char(')'),
         damaged(QStringLiteral("sfields, поле источника 'NAME' (строка 2), поле SOURCE_ID: "
                                "источника с кодом 779 в файле нет")),
         QVariant(), true},
    };
    for (const auto &item : cases) {
        const QString copy = file(QStringLiteral("copy.mdb"));
        // QFile::copy does not overwrite, so the copy left by the previous case has to go first.
        QFile::remove(copy);
        ASSERT_TRUE(QFile::copy(path, copy));
        // ALTER renames a column for the rows of both schemas, so it counts as damage to the whole
        // file without needing the flag.
        const bool wholeFile = item.damage.startsWith(QLatin1String("ALTER")) || item.fileWide;
        {
            // The inner block ends the raw connection before the program opens the copy, so the
            // two do not meet on one file.
            const auto raw = openRaw(copy);
            // The ALTER statements contain no %1, and QString::arg complains when there is nothing
            // to replace. In the others a single arg call fills every occurrence of %1, which the
            // missing-header case with its seven statements relies on.
            const QString damage =
                item.damage.startsWith(QLatin1String("ALTER")) ? item.damage : item.damage.arg(bad);
            // A bound value is handed to each statement of the split, so a case with a value must
            // consist of a single statement with one placeholder.
            for (const QString &statement : damage.split(QStringLiteral("; ")))
                raw->execute(statement,
                             item.value.isValid() ? QVariantList{item.value} : QVariantList{});
        }
        // A column gone from a table leaves no schema of the file loadable.
        const QString goodFile = wholeFile ? path : copy;
        // Starts from an empty state, so that what an earlier case left in memory cannot pass for
        // the result of this one.
        forgetSchema();
        // For damage limited to one schema this is a check of its own: the good schema has to open
        // from the very file that holds the damaged one.
        ASSERT_TRUE(open(goodFile, QStringLiteral("Хорошая"))) << item.name;
        // Set after the load and not saved, so this value lives in memory only. A failed load that
        // reset the connection settings, or read them again from the file, would lose it.
        state::connections().strSrcServer = QStringLiteral("kept");
        const QStringList before = dumpSchema();
        // The object list is compared separately from the schema dump, because a load could spoil
        // the rows shown while the schema itself stays intact.
        const QStringList rows = describeRows(state::schema().objectList());
        const auto connection = state::connections().cnnShema;

        // Switching inside the file.
        if (!wholeFile) {
            // Left out for whole-file damage: the open file is then the undamaged original, where
            // this id would load without an error.
            ScriptedPrompt prompt;
            // Accepts whatever box comes, so that a wrong message is reported below by comparison
            // with the expected one.
            prompt.expectAny(PromptAnswer::Ok);
            EXPECT_FALSE(LoadSchemaById(bad)) << item.name;
            // An assertion and not an expectation, because the next lines read element 0 and an
            // empty list must stop the test here.
            ASSERT_EQ(prompt.shown().size(), 1);
            // Compared as std::string first, since the test library prints that readably when it
            // differs. The comparison of the whole request after it adds title, icon and buttons.
            EXPECT_EQ(prompt.shown()[0].text.toStdString(), item.message.text.toStdString())
                << item.name;
            EXPECT_EQ(prompt.shown()[0], item.message) << item.name;
        }
        EXPECT_EQ(dumpSchema(), before) << item.name;
        EXPECT_EQ(describeRows(state::schema().objectList()), rows) << item.name;

        // The open command, from another file: file name and connection stay too.
        const QString other = file(QStringLiteral("other.mdb"));
        // A second copy under another name makes the open command really change files. Opening the
        // current file again would not show whether the old name and connection are kept.
        QFile::remove(other);
        ASSERT_TRUE(QFile::copy(copy, other));
        {
            ScriptedPrompt prompt;
            prompt.expectAny(PromptAnswer::Ok);
            dialog.answers = {other};
            // Chosen by id, because the name is no help in some cases: one damages the header's
            // key and another deletes the header row altogether.
            chooser.chooseId = bad;
            EXPECT_FALSE(LoadShema(dialog)) << item.name;
            // Cleared at once, so that the id does not carry over into the opening of the good
            // schema in the next case.
            chooser.chooseId = 0;
            ASSERT_EQ(prompt.shown().size(), 1);
            EXPECT_EQ(prompt.shown()[0].text.toStdString(), item.message.text.toStdString())
                << item.name;
            EXPECT_EQ(prompt.shown()[0], item.message) << item.name;
        }
        EXPECT_EQ(dumpSchema(), before) << item.name;
        // The other file was already opened to read from when the load failed, so name and
        // connection have to point back to the earlier file together. With only one restored, the
        // next save would go to the wrong place.
        EXPECT_EQ(state::schema().strShemaFile, goodFile) << item.name;
        EXPECT_EQ(state::connections().cnnShema, connection) << item.name;
    }
}

// Writes several forms of the stored settings lists straight into the header and checks what a
// load makes of them. LOCATION holds the destination as server, database, authentication flag,
// user and password, with an optional sixth element for nUseConvTable; SHEMA_BATCH holds the
// source settings in the same order.
TEST_F(SchemaFileTest, LegacyHeaderForms)
{
    const QString path = file(QStringLiteral("legacy.mdb"));
    buildFixtureSchema(QStringLiteral("Старая"));
    saveAsNew(path);
    const QString windowsBlob = QString::fromLatin1(
        (QByteArray::fromHex("01000000d08c9ddf0115d1118c7a00c04fc297eb") + QByteArray(30, 'z'))
            .toBase64());
    // Made at run time by the program's own function, so the case checks that a load turns the
    // password back into the clear text given here.
    const QString protectedPassword = protectPassword(QStringLiteral("тайна"));

    const struct {
        const char *name;
        // With five elements the flag for the conversion table falls back to 1. In the second case
        // the sixth element is 0, and nUseConvTable has to become 0.
        QString location;
        // A QVariant, so that a case can also store Null in the column, as the third one does.
        QVariant batch;
        QString dest;  // server|database|auth|user|password
        int useConvTable;
        // Same joined form as dest. The text ||F|| stands for empty server, database, user and
        // password with the authentication flag off, which is what a list that is empty, Null or
        // without commas has to give.
        QString source;
    } cases[] = {
        {"five elements, clear password", QStringLiteral("srv,db,False,sa,clear"), QString(),
         QStringLiteral("srv|db|F|sa|clear"), 1, QStringLiteral("||F||")},
        {"six elements, protected password",
         QStringLiteral("srv,db,False,sa,") + protectedPassword + QStringLiteral(",0"),
         QStringLiteral("s2,d2,True,,"), QStringLiteral("srv|db|F|sa|тайна"), 0,
         QStringLiteral("s2|d2|T||")},
        {"Windows-protected password",
         QStringLiteral("srv,db,False,sa,") + windowsBlob + QStringLiteral(",1"), QVariant(),
         QStringLiteral("srv|db|F|sa|"), 1, QStringLiteral("||F||")},
        {"source list without commas", QStringLiteral("srv,db,True,,,1"), QStringLiteral("x"),
         QStringLiteral("srv|db|T||"), 1, QStringLiteral("||F||")},
    };
    for (const auto &item : cases) {
        // There is no WHERE, as the file holds a single schema. The raw connection is a temporary
        // and is released at the end of the statement, before the load reads the row.
        openRaw(path)->execute(QStringLiteral("UPDATE shema SET LOCATION = ?, SHEMA_BATCH = ?"),
                               {item.location, item.batch});
        // The schema loaded before had source settings of its own.
        state::connections().strSrcServer = QStringLiteral("previous");
        // Neither value may survive the load. In the first case the source list is empty and the
        // expected result is ||F||, so keeping what was there would show up as previous in two
        // places.
        state::connections().strSrcPassword = QStringLiteral("previous");
        // The first schema saved into a new file gets id 1. The load goes through the connection
        // that saveAsNew left open, so no dialog or chooser takes part. The case with the
        // Windows-protected password must load too, only with an empty password.
        ASSERT_TRUE(LoadSchemaById(1)) << item.name;
        const ConnectionState &c = state::connections();
        // Turns five settings into one text, so a single comparison covers them and a failure
        // shows them side by side.
        auto join = [](const QString &server, const QString &database, bool auth,
                       const QString &user, const QString &password) {
            return QStringList{server, database, auth ? "T" : "F", user, password}.join('|');
        };
        EXPECT_EQ(join(c.strDestServer, c.strDestDatabase, c.bDestWinAuth, c.strDestUser,
                       c.strDestPassword), item.dest) << item.name;
        EXPECT_EQ(state::schema().nUseConvTable, item.useConvTable) << item.name;
        EXPECT_EQ(join(c.strSrcServer, c.strSrcDatabase, c.bSrcWinAuth, c.strSrcUser,
                       c.strSrcPassword), item.source) << item.name;
    }
}

// Covers the two places where the user can back out, the file dialog and the schema chooser. The
// second is the harder one: the other file has been opened by then and must be given up again in
// favour of the earlier one.
TEST_F(SchemaFileTest, CancelledOpenChangesNothing)
{
    // The first open of a program run, cancelled: nothing happens.
    {
        ScriptedPrompt prompt;
        // An empty file name is how the scripted dialog reports that the user cancelled.
        dialog.answers = {QString()};
        EXPECT_FALSE(LoadShema(dialog));
        EXPECT_EQ(chooser.shownCount, 0);
        EXPECT_EQ(state::schema().strShemaName, QStringLiteral("(не загружена)"));
        // The preparation of the engine belongs to a loaded schema, so a cancelled first open must
        // not set it off.
        EXPECT_EQ(hooks.prepareCount, 0);
    }
    const QString path = file(QStringLiteral("a.mdb"));
    const QString other = file(QStringLiteral("b.mdb"));
    buildFixtureSchema(QStringLiteral("Вторая"));
    saveAsNew(other);
    // Saved second, so that the schema in memory, its file name and the connection all belong to
    // this path and not to the other file.
    buildFixtureSchema(QStringLiteral("Первая"));
    saveAsNew(path);
    // Set by hand, as the save has just left the schema unchanged. A cancelled open must not make
    // pending edits look saved.
    state::schema().bShemaChanged = true;
    const QStringList before = dumpSchema();
    const auto connection = state::connections().cnnShema;

    // The chooser closed without a choice, after deleting a schema of the other file.
    {
        ScriptedPrompt prompt;
        dialog.answers = {other};
        // An empty choice closes the chooser without picking a schema.
        chooser.choose.clear();
        // Runs while the chooser is open, when the schema connection is that of the other file.
        // The removal therefore takes the row from there, and the schema in memory, which belongs
        // to the first file, must not notice it.
        chooser.whileOpen = [&] { EXPECT_TRUE(RemoveShema(shemaIdIn(other, "Вторая"), true)); };
        EXPECT_FALSE(LoadShema(dialog));
        // The function captured a local of this test by reference, so it must not stay behind in
        // the chooser.
        chooser.whileOpen = nullptr;
    }
    // The deleted schema was the only one in that file, so the list has to be empty after the
    // removal.
    EXPECT_EQ(chooser.listed, QStringList());
    // The look-up gives 0 when the name is not in the file, so this confirms that the removal was
    // really stored although the open was cancelled.
    EXPECT_EQ(shemaIdIn(other, QStringLiteral("Вторая")), 0);
    EXPECT_EQ(dumpSchema(), before);
    EXPECT_TRUE(state::schema().bShemaChanged);
    EXPECT_EQ(state::schema().strShemaFile, path);
    EXPECT_EQ(state::connections().cnnShema, connection);
    EXPECT_EQ(dialog.filter, QStringLiteral("Файл MDB|*.mdb"));
    // The schema kept in memory is of the destination type that needs the engine's commands.
    EXPECT_EQ(hooks.prepareCount, 1);
}

// Follows the question about connecting over two opens of the same schema. The first comes with no
// connection and asks; the second finds bDestConnected set and must neither ask nor connect again.
TEST_F(SchemaFileTest, OpenOffersTheConnectionOnlyWithoutOne)
{
    const QString path = file(QStringLiteral("c.mdb"));
    buildFixtureSchema(QStringLiteral("Схема"));
    saveAsNew(path);
    const PromptRequest question{
        QStringLiteral("Соединение с сервером не установлено. Попытаться установить соединение "
                       "по текущим настройкам схемы"),
        QStringLiteral("Проверка соединения"), PromptIcon::Question, PromptButtons::YesNo};
    {
        ScriptedPrompt prompt;
        prompt.expect(question, PromptAnswer::Yes);
        dialog.answers = {path};
        chooser.choose = QStringLiteral("Схема");
        ASSERT_TRUE(LoadShema(dialog));
        prompt.verifyDone();
    }
    EXPECT_EQ(hooks.connectCount, 1);
    EXPECT_TRUE(state::connections().bDestConnected);
    // The engine's preparation is counted apart from the connection: one successful open, one
    // preparation.
    EXPECT_EQ(hooks.prepareCount, 1);
    {
        ScriptedPrompt prompt;  // connected: no question
        dialog.answers = {path};
        // The chooser still holds the name set in the block above, so the same schema is opened
        // again.
        ASSERT_TRUE(LoadShema(dialog));
    }
    EXPECT_EQ(hooks.connectCount, 1);

    // A schema without objects ends with the menu of mode 2.
    forgetSchema();
    // Sets only what a schema needs to be stored and read back. The type must be 1, as the loader
    // accepts nothing outside its range of 1..1.
    state::schema().strShemaName = QStringLiteral("Пустая");
    state::schema().nDestType = 1;
    saveAsNew(path);
    // Drops the calls recorded so far, so that the menu call found below can only come from this
    // open.
    form.calls.clear();
    ASSERT_TRUE(open(path, QStringLiteral("Пустая")));
    EXPECT_TRUE(form.calls.contains(QStringLiteral("DrawMenu(2)")));
    // Entries read as name=id and come in order of name: the schema saved second has id 2 but
    // stands first.
    EXPECT_EQ(form.shemaList,
              (QStringList{QStringLiteral("Пустая=2"), QStringLiteral("Схема=1")}));
}

// A chain of blocks, each provoking one failure and checking the exact boxes in their order. They
// share the schema in memory and the state left by earlier blocks, such as the file name, so
// moving a block can change what the next one meets.
TEST_F(SchemaFileTest, MessagesOfSaveAndOpen)
{
    buildFixtureSchema(QStringLiteral("Схема"));
    const QString missing = file(QStringLiteral("missing.mdb"));
    const QString noFolder = file(QStringLiteral("no/such.mdb"));

    // Save into a file that is gone.
    {
        // Points the schema at a file that does not exist, as if it had been deleted after the
        // last save.
        state::schema().strShemaFile = missing;
        ScriptedPrompt prompt;
        // Two boxes in a fixed order: first the reason, given by the connection, then the file
        // that could not be opened.
        prompt.expect(plain(QStringLiteral("Connection error: Файл не найден")), PromptAnswer::Ok);
        prompt.expect(plain(QStringLiteral("Сбой при открытии файла: ") + missing), PromptAnswer::Ok);
        EXPECT_FALSE(SaveShema());
        prompt.verifyDone();
    }
    // Save As into a folder that does not exist.
    {
        ScriptedPrompt prompt;
        // The first box names the folder and the second the full file name, so the user sees which
        // part of the path is wrong.
        prompt.expect(plain(QStringLiteral("Папка не найдена: ") + file(QStringLiteral("no"))),
                      PromptAnswer::Ok);
        prompt.expect(plain(QStringLiteral("Не удалось создать файл: ") + noFolder),
                      PromptAnswer::Ok);
        dialog.answers = {noFolder};
        EXPECT_FALSE(SaveShemaAs(dialog));
        prompt.verifyDone();
        // Still the name set in the block before: a failed Save As must not take over the new one.
        EXPECT_EQ(state::schema().strShemaFile, missing);
    }
    // A file without the header table: the look-up fails and says so, once.
    const QString broken = file(QStringLiteral("broken.mdb"));
    // Made as a proper schema file first, so that it opens without complaint and the failure comes
    // only from the look-up in the missing table.
    ASSERT_TRUE(CreateShemaMDB(broken));
    openRaw(broken)->execute(QStringLiteral("DROP TABLE shema"));
    {
        state::schema().strShemaFile = broken;
        ScriptedPrompt prompt;
        // One box only. The caller must stop after the look-up's message and not add a second one
        // about the id it did not get.
        prompt.expect(plain(QStringLiteral("Erorr in ExistsShema() function: no such table: shema")),
                      PromptAnswer::Ok);
        EXPECT_FALSE(SaveShema());
        prompt.verifyDone();
    }
    // The chooser on that file: the list stays empty after FillShemaList's message.
    {
        ScriptedPrompt prompt;
        prompt.expect({QStringLiteral("Сбой при попытке загрузить список схем в элемент "
                                      "управления. \nno such table: shema"),
                       QStringLiteral("Открытие схемы"), PromptIcon::Critical, PromptButtons::Ok},
                      PromptAnswer::Ok);
        dialog.answers = {broken};
        // Names a schema although the list will be empty. The choice then matches nothing, and the
        // open has to end without loading.
        chooser.choose = QStringLiteral("Схема");
        EXPECT_FALSE(LoadShema(dialog));
        prompt.verifyDone();
        EXPECT_TRUE(chooser.listed.isEmpty());
    }
    // Opening a file that is gone.
    {
        ScriptedPrompt prompt;
        prompt.expect(plain(QStringLiteral("Connection error: Файл не найден")), PromptAnswer::Ok);
        prompt.expect(plain(QStringLiteral("Сбой при открытии файла: ") + missing), PromptAnswer::Ok);
        dialog.answers = {missing};
        EXPECT_FALSE(LoadShema(dialog));
        prompt.verifyDone();
    }
    // A header that cannot be written: the key cannot be made.
    {
        const QString path = file(QStringLiteral("key.mdb"));
        // Saved while the key file can still be made, so the file itself is sound and only the
        // later save fails.
        saveAsNew(path);
        QFile blocker(file(QStringLiteral("blocker")));
        // Creates an ordinary empty file. Its name is then used as a folder in the key path, and
        // since no folder can exist under a file, creating the key there fails.
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        m_keyFile.set(file(QStringLiteral("blocker/secret.key")));
        ScriptedPrompt prompt;
        // The end of the message depends on the reason given for the key failure, so the box is
        // accepted as it comes and only the beginning of its text is checked.
        prompt.expectAny(PromptAnswer::Ok);
        EXPECT_FALSE(SaveShema());
        ASSERT_EQ(prompt.shown().size(), 1);
        EXPECT_TRUE(prompt.shown()[0].text.startsWith(
            QStringLiteral("Erorr in SaveShemaAtrib() function: ")));
    }
    // Removal without an open schema file.
    {
        // Without the connection there is nothing to delete from. The refusal has to name that
        // reason and not complain about the id passed in.
        state::connections().cnnShema.reset();
        ScriptedPrompt prompt;
        prompt.expect(plain(QStringLiteral("Не удалось удалить схему из файла: Файл схем не открыт")),
                      PromptAnswer::Ok);
        EXPECT_FALSE(RemoveShema(1, true));
        prompt.verifyDone();
    }
    // A comma in a name would split the stored list.
    {
        // The settings are stored as a list split at commas. Stored as s2,base,2,True the database
        // would be read as base, and the 2 would land in the place of the authentication flag. The
        // save therefore has to refuse the name and quote it.
        state::connections().strSrcDatabase = QStringLiteral("base,2");
        ScriptedPrompt prompt;
        prompt.expect({QStringLiteral("Имя сервера, базы данных или пользователя не может "
                                      "содержать запятую: 'base,2'"),
                       QStringLiteral("Сохранение"), PromptIcon::Critical, PromptButtons::Ok},
                      PromptAnswer::Ok);
        EXPECT_FALSE(SaveShema());
        prompt.verifyDone();
        EXPECT_TRUE(dialog.answers.isEmpty());
    }
    // A failure of the open command's own steps.
    {
        // A dialog that throws as soon as it is shown, so the failure arises in LoadShema's own
        // steps, before a file is named.
        class Broken final : public ScriptedFileDialog {
        public:
            void ShowOpen() override { throw AppError(-1, QString(), QStringLiteral("dialog broke")); }
        } broke;
        ScriptedPrompt prompt;
        prompt.expect(plain(QStringLiteral("Erorr in LoadShema() function: dialog broke")),
                      PromptAnswer::Ok);
        // The failure must come back as a message and a false result, not as an exception passed
        // on to the caller.
        EXPECT_FALSE(LoadShema(broke));
        prompt.verifyDone();
    }
}

// Checks that Save As into a new name is all or nothing: with a fault at one of four steps the
// folder looks as before, and without a fault the target appears only once everything is written.
TEST_F(SchemaFileTest, SaveAsIntoANewFileLeavesNoFileWhenTheWriteFails)
{
    buildFixtureSchema(QStringLiteral("Схема"));
    const QString kept = file(QStringLiteral("kept.mdb"));
    // Gives the program an open file, a name and a caption, which the failed attempts must leave
    // alone.
    saveAsNew(kept);
    const QString caption = form.windowCaption;
    const auto connection = state::connections().cnnShema;
    const QString target = file(QStringLiteral("new.mdb"));
    // The files of the folder, hidden ones too (the key file lies in a folder).
    auto files = [&] {
        // Sorted by name so that the list can be compared directly. Hidden files are included
        // because a leftover working file could otherwise go unnoticed.
        return QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    };

    // A full disk fails the write where SQLite first needs room: at any step.
    const QString full = QStringLiteral("database or disk is full");
    // One box per failure: no "Недопустимое значение кода схемы (0)" after the header's.
    const struct {
        const char *name;
        SaveStep step;
        int index;
        // The header fault surfaces through ExistsShema, and the one before the commit through
        // SaveShemaAs, not SaveShema as in a plain save.
        QString message;
    } cases[] = {
        {"header", SaveStep::Header, 0,
         QStringLiteral("Erorr in ExistsShema() function: ") + full},
        {"commit", SaveStep::BeforeCommit, 0,
         QStringLiteral("Сбой в функции SaveShemaAs() :") + full},
        {"second object", SaveStep::Object, 2,
         QStringLiteral("Erorr in SaveShemaObjects() function: ") + full},
        {"diagram", SaveStep::Diagram, 0,
         QStringLiteral("Erorr in SaveDiagramm() function: ") + full},
    };
    for (const auto &item : cases) {
        // Captures the current case by reference, which holds because the probe is replaced before
        // that case goes out of use. It throws a provider error with the database's own text, so
        // the save meets it as it would a failed write.
        saveProbe.set([&](SaveStep step, int n) {
            if (step == item.step && n == item.index)
                throw AppError(Error::Provider, QStringLiteral("QSQLITE"), full);
        });
        ScriptedPrompt prompt;
        prompt.expect(plain(item.message), PromptAnswer::Ok);
        dialog.answers = {target};
        EXPECT_FALSE(SaveShemaAs(dialog)) << item.name;
        prompt.verifyDone();
        // The exact list, not just the absence of the target: a working file left under another
        // name would fail the check too.
        EXPECT_EQ(files(), QStringList{QStringLiteral("kept.mdb")}) << item.name;
        EXPECT_EQ(state::schema().strShemaFile, kept) << item.name;
        EXPECT_EQ(form.windowCaption, caption) << item.name;
        EXPECT_EQ(state::connections().cnnShema, connection) << item.name;
    }

    // Written whole, the file appears at the chosen name only then.
    bool absentWhileWritten = false;
    // Only watches this time and throws nothing. Just before the commit the chosen name must still
    // be free, so a reader of the folder cannot pick up an unfinished file.
    saveProbe.set([&](SaveStep step, int) {
        if (step == SaveStep::BeforeCommit)
            absentWhileWritten = !QFile::exists(target);
    });
    {
        ScriptedPrompt prompt;
        dialog.answers = {target};
        EXPECT_TRUE(SaveShemaAs(dialog));
    }
    // The flag starts as false, so this also fails if the save did not reach the step before the
    // commit.
    EXPECT_TRUE(absentWhileWritten);
    EXPECT_EQ(files(), (QStringList{QStringLiteral("kept.mdb"), QStringLiteral("new.mdb")}));
    EXPECT_EQ(state::schema().strShemaFile, target);
    // The probe refers to locals of this test and has to be removed before they go.
    saveProbe.set(nullptr);
    // Taken from memory and compared after a fresh open, which proves that the file put in place
    // is complete and not merely present.
    const QStringList saved = dumpSchema();
    forgetSchema();
    ASSERT_TRUE(open(target, QStringLiteral("Схема")));
    EXPECT_EQ(dumpSchema(), saved);
}

// Puts values into the schema in memory that a load would reject and expects the save to reject
// them first. Otherwise a save could succeed and leave a file that no longer opens.
TEST_F(SchemaFileTest, SaveRefusesWhatTheLoaderWouldRefuse)
{
    const QString path = file(QStringLiteral("refuse.mdb"));
    buildFixtureSchema(QStringLiteral("Схема"));
    saveAsNew(path);
    const QStringList stored = dumpFile(path);

    const struct {
        const char *name;
        // Changes the schema in memory only; the stored file keeps its good copy. The lengths
        // tried are 129 and 200 against a limit of 128, so the first is just one past it.
        std::function<void()> change;
        // The wording after the function name follows the loader's, but the box is a plain one.
        // For relation 3 the object named has 0 fields, so no field number could fit.
        QString message;
    } cases[] = {
        {"long destination code",
         [] { state::schema().object(1).setDestProperty(pcDestCode, QString(129, QLatin1Char('7'))); },
         QStringLiteral("Erorr in SaveShemaObjects() function: таблица sobject, объект 'Отделы', "
                        "поле DEST_CODE: текст длиной 129 симв. длиннее допустимых 128 симв.")},
        {"long field code",
         [] { state::schema().object(2).setObjectProperty(3, pcCode, QString(200, QChar(0x0416))); },
         QStringLiteral("Erorr in SaveShemaObjects() function: таблица ofields, объект 'Проводки "
                        "'главные'', строка 3, поле CODE: текст длиной 200 симв. длиннее "
                        "допустимых 128 симв.")},
        {"relation past the fields",
         [] { state::schema().DiagrRelations[3].DGR_FK = 1000; },
         QStringLiteral("Erorr in SaveDiagramm() function: связь 3, поле DGR_FK: у объекта "
                        "'Таблица' нет поля приемника 1000 (полей: 0)")},
        {"relation to no object",
         [] { state::schema().DiagrRelations[1].DGR_ROBJECT = 9; },
         QStringLiteral("Erorr in SaveDiagramm() function: связь 1, поле DGR_ROBJECT: объекта 9 "
                        "нет в схеме (объектов: 4)")},
    };
    for (const auto &item : cases) {
        // Rebuilt for each case, so that the bad value of the one before is gone and a single
        // fault is left to report.
        buildFixtureSchema(QStringLiteral("Схема"));
        state::schema().strShemaFile = path;
        // Ties the rebuilt schema to its stored copy by file name and id, so that the save is
        // aimed at the row whose contents are compared afterwards.
        state::schema().lngShemaId = shemaIdIn(path, QStringLiteral("Схема"));
        item.change();
        ScriptedPrompt prompt;
        prompt.expect(plain(item.message), PromptAnswer::Ok);
        EXPECT_FALSE(SaveShema()) << item.name;
        prompt.verifyDone();
        // Faults found in the diagram come after the objects have been handled, so an unchanged
        // dump shows that the earlier part of the save was undone as well.
        EXPECT_EQ(dumpFile(path), stored) << item.name;
        EXPECT_TRUE(state::schema().bShemaChanged) << item.name;
    }
}

// A schema identifier past the program's 32 bits: the schema list leaves that
// schema out and says so, a save of it is refused with a message, and a new
// schema whose number the file's counter would put past the range is not added.
TEST_F(SchemaFileTest, SchemaIdsPastTheirRangeAreRefusedWithAMessage)
{
    const QString path = file(QStringLiteral("ids.mdb"));
    buildFixtureSchema(QStringLiteral("Большой код"));
    saveAsNew(path);
    buildFixtureSchema(QStringLiteral("Хорошая"));
    saveAsNew(path);
    {
        // The rows of the schema follow their header's new number.
        const qint32 id = shemaIdIn(path, QStringLiteral("Большой код"));
        // 4294967296 is 2 to the power 32. Cut down to 32 bits it would become 0, so the number
        // has to be checked at full width before it is narrowed.
        const auto raw = openRaw(path);
        // These three tables carry the schema's id; the deeper ones refer to objects and sources.
        // With the objects or relations left on the old id, the loader would complain about rows
        // without a schema.
        for (const char *table : {"shema", "sobject", "diagr"})
            raw->execute(QStringLiteral("UPDATE %1 SET SHEMA_ID = 4294967296 WHERE SHEMA_ID = %2")
                             .arg(QLatin1String(table))
                             .arg(id));
    }
    // The upper bound, 2147483647, is the largest signed 32-bit number. The message gives name and
    // number, and the same text is expected from the list and from the save.
    const QString outOfRange =
        QStringLiteral("Код схемы 'Большой код' (4294967296) вне допустимого диапазона "
                       "(1..2147483647)");
    {
        ScriptedPrompt prompt;
        prompt.expect({QStringLiteral("Сбой при попытке загрузить список схем в элемент "
                                      "управления. \n") + outOfRange,
                       QStringLiteral("Открытие схемы"), PromptIcon::Critical, PromptButtons::Ok},
                      PromptAnswer::Ok);
        // Comes second: the list's complaint does not stop the open, so the good schema is loaded
        // and, without a destination connection, the usual question follows.
        prompt.expect({QStringLiteral("Соединение с сервером не установлено. Попытаться "
                                      "установить соединение по текущим настройкам схемы"),
                       QStringLiteral("Проверка соединения"), PromptIcon::Question,
                       PromptButtons::YesNo},
                      PromptAnswer::No);
        dialog.answers = {path};
        chooser.choose = QStringLiteral("Хорошая");
        EXPECT_TRUE(LoadShema(dialog));
        prompt.verifyDone();
        // The schema that cannot be addressed is left out of the list, while its neighbour can
        // still be chosen.
        EXPECT_EQ(chooser.listed, QStringList{QStringLiteral("Хорошая")});
    }
    // Taken after the ids were changed by hand, so that it shows only what the refused save might
    // add.
    const QStringList stored = dumpFile(path);

    // Saving the schema of that name: refused, once, and nothing written.
    state::schema().strShemaName = QStringLiteral("Большой код");
    {
        // Renaming the schema in memory is enough: the save looks up the stored one by name and
        // meets the id past the range.
        ScriptedPrompt prompt;
        prompt.expect(plain(QStringLiteral("Erorr in ExistsShema() function: ") + outOfRange),
                      PromptAnswer::Ok);
        EXPECT_FALSE(SaveShema());
        prompt.verifyDone();
    }
    EXPECT_EQ(dumpFile(path), stored);

    // A new schema when the file's counter has reached the top of the range.
    openRaw(path)->execute(QStringLiteral("UPDATE sqlite_sequence SET seq = 4294967296 "
                                          "WHERE name = 'shema'"));
    // A new baseline, because the counter itself has just been changed. SQLite gives the next
    // automatic id as the counter plus one, so 4294967296 leads to the 4294967297 named in the
    // message.
    const QStringList counted = dumpFile(path);
    // No stored schema has this name, so the save needs a new id and cannot reuse an existing one.
    state::schema().strShemaName = QStringLiteral("Новая");
    {
        ScriptedPrompt prompt;
        prompt.expect(plain(QStringLiteral("Erorr in ExistsShema() function: Код схемы 'Новая' "
                                           "(4294967297) вне допустимого диапазона "
                                           "(1..2147483647)")),
                      PromptAnswer::Ok);
        EXPECT_FALSE(SaveShema());
        prompt.verifyDone();
    }
    // The number is known to be out of range only once the file has assigned it, so the row made
    // for that purpose must not remain.
    EXPECT_EQ(dumpFile(path), counted);
}
