// The schema check's DBF connections: past their bound they hold only the tables
// of the object checked next, and a table let go is read again when named.
#include "checkfixture.h"

#include "engine/objectchecks.h"
#include "platform/recordset.h"
#include "schema/ciobject.h"
#include "schema/decl.h"
#include "schema/objectlistmodel.h"
#include "schema/objects.h"

#include <QFileInfo>
#include <QSet>
#include <gtest/gtest.h>

using namespace checkfixture;

namespace {

// An object made as the editor makes it: AddObject, then the DBF files chosen.
const cIObject &editorObject(const QString &name, const QStringList &paths)
{
    SchemaState &schema = state::schema();
    AddObject(name, schema.objectList(), 0, kLocationLocal);
    cIObject &obj = schema.object(schema.nCurIObject);
    for (QString path : paths)
        obj.AddTable(path, kSourceTypeDbf, QString());
    EXPECT_EQ(obj.Count(), paths.size());
    return obj;
}

long rowsOf(platform::DbfFolderConnection &cnn, const QString &table)
{
    std::unique_ptr<platform::Recordset> rs =
        cnn.openRecordset(QStringLiteral("SELECT * FROM ") + table);
    long n = 0;
    for (; !rs->eof(); rs->moveNext())
        ++n;
    return n;
}

QSet<QString> loadedIn(platform::DbfFolderConnection &cnn)
{
    QSet<QString> names;
    for (const platform::DbfFolderConnection::LoadedTable &table : cnn.loadedTables())
        names.insert(table.name.toUpper());
    return names;
}

}  // namespace

TEST(CheckFolders, PastTheBoundOnlyTheNextObjectsTablesStay)
{
    Folder folder;
    Folder other;
    const QString u = folder.path(QStringLiteral("u"));
    const QString d = folder.path(QStringLiteral("d"));
    struct Case {
        const char *what;
        qint64 keptBytes;
        QStringList nextTables;  // the next object's files
        QSet<QString> staying;   // loaded tables of the first folder after makeRoomFor
        qsizetype allLoaded;     // loaded tables of every folder
    };
    const QList<Case> cases = {
        {"within the bound everything stays", CheckFolders::kKeptBytes, {u}, {"U", "D"}, 3},
        {"past it the next object's table stays", 0, {u}, {"U"}, 1},
        {"and both tables of an object on both", 0, {u, d}, {"U", "D"}, 2},
        {"an object on another folder keeps nothing here", 0,
         {other.path(QStringLiteral("d"))}, {}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        state::schema().reset();
        CheckFolders folders(c.keptBytes);
        platform::DbfFolderConnection &here = folders.folder(QFileInfo(u).absolutePath());
        rowsOf(here, QStringLiteral("U"));
        rowsOf(here, QStringLiteral("D"));
        const QString otherFolder = QFileInfo(other.path(QStringLiteral("d"))).absolutePath();
        rowsOf(folders.folder(otherFolder), QStringLiteral("D"));
        ASSERT_EQ(folders.loadedTableCount(), 3);

        folders.makeRoomFor(editorObject(QStringLiteral("Объект"), c.nextTables));
        EXPECT_EQ(folders.loadedTableCount(), c.allLoaded);
        // The connection asked for again is the one that held what stays.
        platform::DbfFolderConnection &again = folders.folder(QFileInfo(u).absolutePath());
        EXPECT_EQ(loadedIn(again), c.staying);
        // A table let go is read from its file again, whole, when a statement names it.
        const quint64 before = platform::DbfFolderConnection::tablesLoaded();
        EXPECT_EQ(rowsOf(again, QStringLiteral("D")), 3);
        EXPECT_EQ(platform::DbfFolderConnection::tablesLoaded() - before,
                  c.staying.contains(QStringLiteral("D")) ? 0u : 1u);
    }
}
