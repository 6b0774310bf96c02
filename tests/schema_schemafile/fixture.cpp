/*
 * Builds known schemas in the program's global state, drives saving and loading with prepared
 * answers, and turns the outcome into text lines that can be compared. A round trip can build a
 * schema, keep its dumpSchema lines, call saveAsNew, forgetSchema and open, then dump again;
 * dumpFile shows the rows of the same file without loading it. The builders and dumpSchema meet in
 * state::schema() and state::connections(), so a new build replaces the objects of the one before.
 * Objects, fields, sources, joins and relations are numbered from 1 here, and an object's counts
 * are set before its slots are filled.
 */
#include "fixture.h"

#include "engine/enginestate.h"
#include "platform/connection.h"
#include "platform/secrets.h"
#include "schema/ciobject.h"
#include "schema/decl.h"
#include "schema/objects.h"
#include "schema/shemafile.h"
#include "schema/shemaload.h"
#include "schema/shemasave.h"
#include "scriptedprompt.h"

#include <QSqlQuery>
#include <QSqlRecord>

QStringList describeRows(const ObjectListModel &list)
{
    QStringList lines;
    for (int row = 0; row < list.rowCount(); ++row)
        lines << QStringLiteral("%1|%2|%3")
                     .arg(list.name(row), list.priorityText(row))
                     .arg(list.objectIndex(row));
    return lines;
}

// Stands in for the user picking a schema. The callback runs before the list is read, so whatever
// it changes can still show up in the entries. The result is 0 when no entry matches and chooseId
// is 0.
qint32 FakeChooser::chooseSchema()
{
    ++shownCount;
    if (whileOpen)
        whileOpen();
    // Takes the place of a list widget, so FillShemaList runs its real code and the entries land
    // in plain lists.
    struct Collect : SchemaListPort {
        QStringList items;
        QList<qint32> ids;
        void Clear() override { items.clear(); }
        void AddItem(const QString &text, qint32 data) override
        {
            items << text;
            ids << data;
        }
    } list;
    FillShemaList(list);
    // Kept after the call so that a test can check which names were offered, whatever was chosen.
    listed = list.items;
    qint32 chosen = 0;
    // There is no break, so among entries with the same text the last one wins. An empty choose
    // selects nothing, even if an entry has empty text.
    for (int i = 0; i < list.items.size(); ++i) {
        if (!choose.isEmpty() && list.items[i] == choose)
            chosen = list.ids[i];
    }
    // A nonzero chooseId overrides the match by name and is not checked against the list, so a
    // test can return an id that was not offered.
    if (chooseId != 0)
        chosen = chooseId;
    return chosen;
}

// Points the key file and the list of unfinished saves into the fixture's own directory before a
// test body runs, then fills the type tables.
void SchemaFileTest::SetUp()
{
    m_keyFile.set(m_dir.filePath(QStringLiteral("config/secret.key")));
    m_asideList.set(m_dir.filePath(QStringLiteral("config/unfinished-saves")));
    InitDestTypes();
    InitSourceTypes();
}

// The connection hangs on global state rather than on the fixture object, so it has to be released
// by hand or it would reach into the next test.
void SchemaFileTest::TearDown()
{
    state::connections().cnnShema.reset();
}

// Makes a later open start from reset state, so that what dumpSchema then shows cannot be left
// over from the builder. The type tables are set up again just as in SetUp, because the reset
// comes after that first setup.
void SchemaFileTest::forgetSchema()
{
    state::resetAll();
    InitDestTypes();
    InitSourceTypes();
}

// ASSERT_TRUE leaves only this helper when the save fails. The calling test goes on unless it
// checks for a fatal failure itself.
void SchemaFileTest::saveAsNew(const QString &path)
{
    dialog.answers = {path};
    ASSERT_TRUE(SaveShemaAs(dialog));
}

// Loads through the same LoadShema entry point with a scripted path and schema name. A chooseId
// left nonzero in chooser still beats the name given here.
bool SchemaFileTest::open(const QString &path, const QString &name)
{
    ScriptedPrompt prompt;
    // The No answer is scripted only while no destination is connected; with a connection, no
    // question is expected.
    if (!state::connections().bDestConnected)
        prompt.expectAny(platform::PromptAnswer::No);
    dialog.answers = {path};
    chooser.choose = name;
    const bool loaded = LoadShema(dialog);
    // A load that fails may stop before it asks anything, so unused answers count as an error only
    // after success.
    if (loaded)
        prompt.verifyDone();
    return loaded;
}

namespace {

// Fills one source slot; callers set the object's count first, so that the slot exists. The path
// is made from the item name, so ORG gives /data/src/ORG.dbf, and the SQL Server source gets a
// path of the same form.
void addSource(cIObject &object, qint16 table, const QString &item, const QString &alias,
               const QStringList &columns, int type = stDbf)
{
    object.setTableProperty(table, pcSourceType, 0, type);
    object.setTableProperty(table, pcSourcePath, 0, QStringLiteral("/data/src/") + item + ".dbf");
    object.setTableProperty(table, pcSourceItem, 0, item);
    object.setTableProperty(table, pcSourceDescr, 0, QStringLiteral("Таблица ") + item);
    object.setTableProperty(table, pcFileName, 0, item + QStringLiteral(".dbf"));
    object.setTableProperty(table, pcSourceAlias, 0, alias);
    // The count is stored beside the names because dumpSchema reads it to know how many names to
    // fetch. Names use indexes from 1, while the single-valued properties use index 0.
    object.setTableProperty(table, pcFieldCount, 0, static_cast<int>(columns.size()));
    for (int k = 0; k < columns.size(); ++k)
        object.setTableProperty(table, pcFieldName, static_cast<qint16>(k + 1), columns[k]);
}

// One row of a field table, written as a brace list, so the member order is part of every row's
// meaning. Texts are UTF-8 and are converted in addFields.
struct FieldSpec {
    const char *caption;
    const char *sourceTable;
    const char *sourceField;
    int mark;
    const char *code;
    int link;
    int selectPos;
    bool visible;
    const char *type;
};

// Sets the field count before writing, then raises i ahead of each write, so the first row goes to
// field 1. The previous count is replaced, not extended.
void addFields(cIObject &object, const QList<FieldSpec> &fields)
{
    object.setPropertyCount(static_cast<qint16>(fields.size()));
    qint16 i = 0;
    for (const FieldSpec &f : fields) {
        ++i;
        object.setObjectProperty(i, pcDestFName, QString::fromUtf8(f.caption));
        object.setObjectProperty(i, pcSourceTName, QString::fromUtf8(f.sourceTable));
        object.setObjectProperty(i, pcSourceFName, QString::fromUtf8(f.sourceField));
        object.setObjectProperty(i, pcPriznak, f.mark);
        object.setObjectProperty(i, pcCode, QString::fromUtf8(f.code));
        object.setObjectProperty(i, pcLink, f.link);
        object.setObjectProperty(i, pcSourceFPos, f.selectPos);
        object.setObjectProperty(i, pcVisible, f.visible);
        object.setObjectProperty(i, pcDestFType, QString::fromUtf8(f.type));
    }
}

void setCommon(cIObject &object, const QString &destName, int link, const QString &group,
               const QString &code)
{
    object.setDestProperty(pcDestName, destName);
    object.setDestProperty(pcDestLink, link);
    object.setDestProperty(pcDestGroup, group);
    object.setDestProperty(pcDestCode, code);
}

// Empties objects and relations but leaves the connection settings alone; buildFixtureSchema
// assigns them itself and buildLargeSchema resets them.
void clearSchema(const QString &name)
{
    SchemaState &s = state::schema();
    ClearObjects(state::schema().objectList());
    // Slot 0 stays as a filler, so that relation numbers from 1 can index the vector directly, as
    // dumpSchema does.
    s.DiagrRelations.assign(1, DiagrRelation());
    s.nDiagrRelCount = 0;
    s.strShemaName = name;
    s.nDestType = 1;
    s.lngShemaId = 0;
}

}  // namespace

// Builds four objects that differ in kind and in how much is filled in. The calls to AddObject
// must keep their order, since s.object(1) to s.object(4) and the relations at the end refer to
// objects by position.
void buildFixtureSchema(const QString &name)
{
    clearSchema(name);
    SchemaState &s = state::schema();
    s.nUseConvTable = 0;
    s.bShemaChanged = true;
    ConnectionState &c = state::connections();
    c.strDestServer = QStringLiteral("dest-host");
    c.strDestDatabase = QStringLiteral("Бюджет");
    c.bDestWinAuth = false;
    c.strDestUser = QStringLiteral("operator");
    // The apostrophe would end an SQL text literal early if the value were pasted into a statement
    // unescaped. The name of object 2 holds apostrophes too.
    c.strDestPassword = QStringLiteral("p@ss'word");
    c.strSrcServer = QStringLiteral("src-host");
    c.strSrcDatabase = QStringLiteral("kadry");
    c.bSrcWinAuth = true;
    c.strSrcUser.clear();
    c.strSrcPassword.clear();

    ObjectListModel &list = state::schema().objectList();

    // 1: a dictionary with three sources of one table name, aliases and joins.
    AddObject(QStringLiteral("Отделы"), list, 5, QStringLiteral("Local"));
    // Each object reference is used only until the next AddObject call, so the code does not
    // depend on objects staying in place while the list grows.
    cIObject &dict = s.object(1);
    // The code is text with leading zeros: read back as a number it would become 1, and the dump
    // would differ.
    setCommon(dict, QStringLiteral("Отделы организации"), 70001, ObjectGroup::Brastin,
              QStringLiteral("0001"));
    dict.setSQL(QStringLiteral("12345"));
    dict.setDescription(QString());
    dict.setInDiagramma(true);
    dict.setLeft(1234.5f);
    // 0.1 has no exact binary form, so this checks rounding, while 1234.5 is exact. dumpSchema
    // prints nine significant digits, giving 0.100000001 here.
    dict.setTop(0.1f);
    dict.setCMode(1);
    dict.setOptionsStr(QStringLiteral("01000000000000000000"));
    dict.setCount(3);
    // The three sources share the item name ORG, so only the alias tells them apart, and the first
    // has none.
    addSource(dict, 1, QStringLiteral("ORG"), QString(), {QStringLiteral("CODE"), QStringLiteral("NAME")});
    addSource(dict, 2, QStringLiteral("ORG"), QStringLiteral("ORG_1"), {QStringLiteral("CODE"), QStringLiteral("PARENT")});
    addSource(dict, 3, QStringLiteral("ORG"), QStringLiteral("ORG_2"), {QStringLiteral("ID")});
    // The joins form a ring, 1 to 2, 2 to 3 and 3 back to 1. Their last arguments differ, so
    // swapped joins would show.
    dict.AddRelation(QStringLiteral("ORG-ORG_1"), 1, 2, 1, 2, 1);
    dict.AddRelation(QStringLiteral("ORG_1-ORG_2"), 2, 3, 1, 1, 2);
    dict.AddRelation(QStringLiteral("ORG_2-ORG"), 3, 1, 1, 1, 3);
    // The third row names its source by the alias ORG_1, not by the item. The fourth has a caption
    // but no source, which covers an unmapped field.
    addFields(dict, {{"Код", "ORG", "CODE", 2, "CODE", 0, 1, true, "adVarChar"},
                     {"Наименование", "ORG", "NAME", 1, "NAME", 0, 2, true, "adVarChar"},
                     {"Родитель", "ORG_1", "PARENT", 3, "PARENT", 555, 0, false, ""},
                     {"Пустое", "", "", 0, "", 0, 0, false, ""}});

    // 2: a postings object with every field item set.
    AddObject(QStringLiteral("Проводки 'главные'"), list, 99, QStringLiteral("Local"));
    cIObject &post = s.object(2);
    setCommon(post, QStringLiteral("Проводки"), 0, ObjectGroup::Postings, QStringLiteral("00000000000000000000"));
    post.setSQL(QStringLiteral("SELECT * FROM JOP WHERE SUMMA > 0"));
    post.setDescription(QStringLiteral("Описание\nв две строки"));
    post.setCMode(2);
    post.setOptionsStr(QStringLiteral("00110000000000000001"));
    post.setLeft(-15.25f);
    post.setTop(3.3333333f);
    post.setCount(1);
    addSource(post, 1, QStringLiteral("JOP"), QString(),
              {QStringLiteral("DEBET"), QStringLiteral("KREDIT"), QStringLiteral("SUMMA"),
               QStringLiteral("DATA")});
    // The fixed field set of a postings object, every field mapped.
    post.AddGProvProp();
    // AddGProvProp decides how many fields there are, so the loop asks for the count. Field 3, for
    // example, gets F3, position 3 and visible, while field 4 is hidden.
    for (qint16 i = 1; i <= post.PropertyCount(); ++i) {
        post.setObjectProperty(i, pcSourceFName, QStringLiteral("F%1").arg(i));
        post.setObjectProperty(i, pcSourceTName, QStringLiteral("JOP"));
        post.setObjectProperty(i, pcSourceFPos, i);
        post.setObjectProperty(i, pcVisible, i % 2 == 1);
        post.setObjectProperty(i, pcDestFType, QStringLiteral("adChar"));
    }
    // These single values rely on at least five fields being present. The links cover a negative
    // number and 32767, the largest qint16.
    post.setObjectProperty(1, pcPriznak, 6);
    post.setObjectProperty(2, pcPriznak, 5);
    post.setObjectProperty(3, pcPriznak, 4);
    post.setObjectProperty(3, pcLink, -7);
    post.setObjectProperty(4, pcCode, QStringLiteral("0"));
    post.setObjectProperty(5, pcLink, 32767);

    // 3: an existing destination item shown on the diagram only.
    AddObject(QStringLiteral("Должности"), list, 0, QStringLiteral("External"));
    // Gets no sources, fields or SQL, so the dump shows just its object and destination lines.
    cIObject &external = s.object(3);
    setCommon(external, QStringLiteral("Должности"), 42, ObjectGroup::Brastin, QStringLiteral("POST"));
    external.setInDiagramma(true);
    external.setLeft(300);
    external.setTop(600);

    // 4: an SQL Server object without fields, with an empty option text.
    AddObject(QStringLiteral("Таблица"), list, -3, QStringLiteral("Local"));
    cIObject &table = s.object(4);
    setCommon(table, QStringLiteral("T_TABLE"), 9, ObjectGroup::SqlTables, QString());
    table.setOptionsStr(QString());
    table.setCount(1);
    addSource(table, 1, QStringLiteral("dbo.T"), QString(), {QStringLiteral("A")}, stSqlServer);

    // Relations: one to the external item by its ORDERS value, one without a right
    // object (type 1000), one plain.
    qint16 type = 2;
    // Objects are given by their position in the list, so this must follow the AddObject calls.
    // The type variable is assigned again before each call, so a change made to it by one call
    // cannot reach the next.
    AddDiagrRelation(1, 3, 3, type, 7);
    type = 0;
    AddDiagrRelation(2, 0, 1, type, 0);
    type = 1;
    AddDiagrRelation(4, 1, 0, type, 2);
}

// Makes a regular schema of any wanted size. Two builds with the same name and sizes differ only
// in tag, which shows which of two saves a file holds. Both sizes are narrowed to qint16, and
// fields must stay below 32767 so that the qint16 loop counter can pass it.
void buildLargeSchema(const QString &name, int objects, int fields, const QString &tag)
{
    clearSchema(name);
    state::connections().reset();
    SchemaState &s = state::schema();
    ObjectListModel &list = state::schema().objectList();
    for (int i = 1; i <= objects; ++i) {
        AddObject(QStringLiteral("Объект %1").arg(i), list, static_cast<qint16>(i % 10),
                  QStringLiteral("Local"));
        cIObject &object = s.object(static_cast<qint16>(i));
        // The number is padded to at least four digits: 7 gives 0007, while 12345 keeps its five.
        setCommon(object, QStringLiteral("Справочник %1").arg(i), i, ObjectGroup::Kalvor,
                  QStringLiteral("%1").arg(i, 4, 10, QLatin1Char('0')));
        // The tag follows an SQL comment marker, so a one-line tag changes the stored text but not
        // the query's meaning.
        object.setSQL(QStringLiteral("SELECT * FROM T%1 -- %2").arg(i).arg(tag));
        QStringList columns;
        QList<FieldSpec> specs;
        for (int f = 1; f <= fields; ++f)
            columns << QStringLiteral("F%1").arg(f);
        object.setCount(2);
        addSource(object, 1, QStringLiteral("T%1").arg(i), QString(), columns);
        // The same table is added again under an alias, T5 and T5_1 for object 5, so that the join
        // below has two sides.
        addSource(object, 2, QStringLiteral("T%1").arg(i), QStringLiteral("T%1_1").arg(i), columns);
        object.AddRelation(QStringLiteral("j"), 1, 2, 1, 1, 1);
        object.setPropertyCount(static_cast<qint16>(fields));
        for (qint16 f = 1; f <= fields; ++f) {
            object.setObjectProperty(f, pcDestFName, QStringLiteral("Поле %1").arg(f));
            object.setObjectProperty(f, pcSourceFName, QStringLiteral("F%1").arg(f));
            object.setObjectProperty(f, pcCode, QStringLiteral("C%1").arg(f));
        }
    }
    // Links every seventh object to the one before it. Starting at 2 keeps i - 1 a valid object;
    // 20 objects give the pairs 2-1, 9-8 and 16-15, and a single object gives none.
    for (int i = 2; i <= objects; i += 7) {
        qint16 type = 0;
        AddDiagrRelation(static_cast<qint16>(i), static_cast<qint16>(i - 1), 1, type, 1);
    }
}

// Writes the global schema and connection settings as lines in a fixed order, so two states can be
// compared as lists and a mismatch points to one object, field or join. Something not printed here
// goes unnoticed in such a comparison.
QStringList dumpSchema()
{
    const SchemaState &s = state::schema();
    const ConnectionState &c = state::connections();
    QStringList lines;
    lines << QStringLiteral("name=%1 destType=%2 useConv=%3")
                 .arg(s.strShemaName).arg(s.nDestType).arg(s.nUseConvTable);
    lines << QStringLiteral("dest=%1|%2|%3|%4|%5")
                 .arg(c.strDestServer, c.strDestDatabase, c.bDestWinAuth ? "T" : "F",
                      c.strDestUser, c.strDestPassword);
    lines << QStringLiteral("src=%1|%2|%3|%4|%5")
                 .arg(c.strSrcServer, c.strSrcDatabase, c.bSrcWinAuth ? "T" : "F",
                      c.strSrcUser, c.strSrcPassword);
    lines << QStringLiteral("objects=%1").arg(s.nIObjectCount);
    // The type name goes in front of the value, so a number that comes back as text shows up as
    // QString:42 instead of int:42. An invalid value prints as a lone colon.
    auto v = [](const QVariant &value) {
        return QStringLiteral("%1:%2").arg(QString::fromLatin1(value.typeName()), value.toString());
    };
    for (qint16 i = 1; i <= s.nIObjectCount; ++i) {
        const cIObject &o = s.object(i);
        lines << QStringLiteral("object %1: %2|%3|%4|%5|%6|%7|%8").arg(i)
                     .arg(o.ObjectName(), o.Location(), o.SQL(), o.Description(), o.OptionsStr())
                     .arg(o.CPriority()).arg(o.CMode());
        // Nine significant digits are enough to tell any two different float values apart, so a
        // position that changes in its last bit is seen.
        lines << QStringLiteral("  dest %1|%2|%3|%4 diagram %5|%6|%7 status %8")
                     .arg(v(o.DestProperty(pcDestName)), v(o.DestProperty(pcDestLink)),
                          v(o.DestProperty(pcDestGroup)), v(o.DestProperty(pcDestCode)))
                     .arg(o.InDiagramma())
                     .arg(QString::number(o.Left(), 'g', 9), QString::number(o.Top(), 'g', 9))
                     .arg(o.Status());
        for (qint16 j = 1; j <= o.PropertyCount(); ++j) {
            QStringList items;
            // The order of this list is the order in the output, and an item that is left out is
            // not compared.
            for (int item : {10, 11, 12, 13, 14, 15, 16, 17, 18})
                items << v(o.ObjectProperty(j, item));
            lines << QStringLiteral("  field %1: ").arg(j) + items.join(QLatin1Char('|'));
        }
        for (qint16 k = 1; k <= o.Count(); ++k) {
            QStringList items;
            for (int item : {2, 4, 6, 7, 8, 9, 29})
                items << v(o.TableProperty(k, item));
            // Mirrors addSource: the stored count limits the names read, so names beyond it do not
            // appear.
            const int columns = o.TableProperty(k, pcFieldCount).toInt();
            for (qint16 f = 1; f <= columns; ++f)
                items << v(o.TableProperty(k, pcFieldName, f));
            lines << QStringLiteral("  source %1: ").arg(k) + items.join(QLatin1Char('|'));
        }
        for (qint16 r = 1; r <= o.RelatCount(); ++r) {
            QStringList items;
            for (int item : {19, 20, 21, 22, 23, 24})
                items << v(o.RelatProperty(r, item));
            lines << QStringLiteral("  join %1: ").arg(r) + items.join(QLatin1Char('|'));
        }
    }
    lines << QStringLiteral("relations=%1").arg(s.nDiagrRelCount);
    // Starts at 1 to pass over the filler in slot 0.
    for (qint16 r = 1; r <= s.nDiagrRelCount; ++r) {
        const DiagrRelation &d = s.DiagrRelations[r];
        lines << QStringLiteral("relation %1: %2|%3|%4|%5|%6|%7|%8").arg(r).arg(d.DGR_RNAME)
                     .arg(d.DGR_LOBJECT).arg(d.DGR_ROBJECT).arg(d.DGR_RTYPE).arg(d.DGR_FK)
                     .arg(d.DGR_PK).arg(d.Done);
    }
    return lines;
}

// Gives direct access to the file's tables, without the dialog and chooser that open goes through.
std::shared_ptr<platform::Connection> openRaw(const QString &path)
{
    return shemafile::openFile(path);
}

// Shows what is stored, table by table in the order of shemafile::tables(). An existing table
// without rows adds no line, which sets it apart from one whose query fails.
QStringList dumpFile(const QString &path)
{
    auto cnn = openRaw(path);
    QStringList lines;
    for (const shemafile::TableDef &table : shemafile::tables()) {
        QSqlQuery query(cnn->database());
        // A table name cannot be bound as a parameter, so it is joined into the text. Sorting by
        // rowid fixes the row order, without which equal files could give different dumps.
        if (!query.exec(QStringLiteral("SELECT * FROM ") + table.name + QStringLiteral(" ORDER BY rowid"))) {
            lines << table.name + QStringLiteral(": missing");
            continue;
        }
        while (query.next()) {
            QStringList values;
            const QSqlRecord record = query.record();
            // NULL gets its own marker, because toString would turn it into the same empty text as
            // an empty string.
            for (int i = 0; i < record.count(); ++i)
                values << (record.isNull(i) ? QStringLiteral("<null>") : record.value(i).toString());
            lines << table.name + QStringLiteral(": ") + values.join(QLatin1Char('|'));
        }
    }
    return lines;
}

// Looks the id up in the file itself, not in the loaded state. The name is bound, so apostrophes
// in it do no harm, and 0 means that no row has this name.
qint32 shemaIdIn(const QString &path, const QString &name)
{
    auto cnn = openRaw(path);
    auto rs = cnn->openRecordset(QStringLiteral("SELECT SHEMA_ID FROM shema WHERE SHEMA_NAME = ?"),
                                 {name});
    return rs->eof() ? 0 : rs->value(0).toInt();
}
