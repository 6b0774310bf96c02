// Source path correction: the recursive, case-insensitive FindFile, and
// CorrectPaths over a schema with its messages, list checks and paths.
#include "servicefixture.h"

#include "engine/sourcepaths.h"
#include "ui/main/objectlistview.h"

#include <QProgressBar>

using platform::PromptAnswer;
using platform::PromptButtons;
using platform::PromptIcon;
using platform::PromptRequest;

namespace {

const PromptRequest kSomeMissing = {
    QStringLiteral("Внимание! Не все пути были скорректированны в виду отсутствия файлов в "
                   "указанной папке."),
    QStringLiteral("Установка пути"), PromptIcon::Information, PromptButtons::Ok};
const PromptRequest kAllCorrected = {
    QStringLiteral("Произведена корректировка путей для всех файлов. Проверьте схему"),
    QStringLiteral("Установка пути"), PromptIcon::Information, PromptButtons::Ok};

void touch(const QString &file)
{
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

}  // namespace

TEST_F(ServiceToolTest, FindFileSearchesSubFoldersFirstIgnoringCase)
{
    const QString root = dir.path();
    touch(path(QStringLiteral("Data/2024/Kadry/PERSON.DBF")));
    touch(path(QStringLiteral("person.dbf")));              // in the root too: sub-folder wins
    touch(path(QStringLiteral("b/Deep/er/Staff.dbf")));
    touch(path(QStringLiteral("A/staff.DBF")));             // "A" is listed before "b"
    touch(path(QStringLiteral("orders.dbf")));
    touch(path(QStringLiteral("x/orders.dbf.bak")));
    touch(path(QStringLiteral("x/rest.dbf.dbf")));

    struct Case {
        QString name;
        QString found;  // relative to the root; empty: none
    };
    const QList<Case> cases = {
        {QStringLiteral("person.dbf"), QStringLiteral("Data/2024/Kadry/PERSON.DBF")},
        {QStringLiteral("PERSON.dbf"), QStringLiteral("Data/2024/Kadry/PERSON.DBF")},
        {QStringLiteral("STAFF.DBF"), QStringLiteral("A/staff.DBF")},
        {QStringLiteral("Orders.DBF"), QStringLiteral("orders.dbf")},
        {QStringLiteral("rest.dbf"), QString()},          // whole names are compared
        {QStringLiteral("orders"), QString()},            // the extension counts
        {QStringLiteral("2024"), QString()},              // folders are not files
        {QStringLiteral("Kadry/PERSON.DBF"), QString()},  // a name, not a path
        {QStringLiteral("../person.dbf"), QString()},
        {QString(), QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(FindFile(c.name, root),
                  c.found.isEmpty() ? QString() : QDir(root).filePath(c.found));
    }
    EXPECT_EQ(FindFile(QStringLiteral("person.dbf"), path(QStringLiteral("nowhere"))), QString());
}

// A link back up the tree would make the search endless; links are not
// followed, so nothing outside the folder is found through them either.
TEST_F(ServiceToolTest, FindFileDoesNotFollowLinks)
{
    QTemporaryDir outside;
    touch(QDir(outside.path()).filePath(QStringLiteral("secret.dbf")));
    touch(path(QStringLiteral("in/here.dbf")));
    ASSERT_TRUE(QFile::link(dir.path(), path(QStringLiteral("in/loop"))));
    ASSERT_TRUE(QFile::link(outside.path(), path(QStringLiteral("out"))));
    ASSERT_TRUE(QFile::link(QDir(outside.path()).filePath(QStringLiteral("secret.dbf")),
                            path(QStringLiteral("linked.dbf"))));

    EXPECT_EQ(FindFile(QStringLiteral("here.dbf"), dir.path()),
              QDir(dir.path()).filePath(QStringLiteral("in/here.dbf")));
    EXPECT_EQ(FindFile(QStringLiteral("secret.dbf"), dir.path()), QString());
    EXPECT_EQ(FindFile(QStringLiteral("linked.dbf"), dir.path()), QString());
    EXPECT_EQ(FindFile(QStringLiteral("missing.dbf"), dir.path()), QString());
}

// Two objects: the first finds all its files and is checked; the second has
// one file that is not there, keeps that path and stays unchecked. An
// "External" object gets its paths but no row; a server table counts as not
// found. The unsaved-changes flag is left as it was.
TEST_F(ServiceToolTest, CorrectPathsRepointsFoundFilesAndChecksCompleteObjects)
{
    frmMain &main = form();
    const QString root = path(QStringLiteral("new"));
    touch(path(QStringLiteral("new/kadry/PERSON.DBF")));
    touch(path(QStringLiteral("new/kadry/sub/Depart.dbf")));
    touch(path(QStringLiteral("new/staff.dbf")));

    addObject(QStringLiteral("Сотрудники"),
              {{QStringLiteral("person.dbf"), QStringLiteral("C:\\old\\person.dbf")},
               {QStringLiteral("DEPART.DBF"), QStringLiteral("C:\\old\\DEPART.DBF")}});
    addObject(QStringLiteral("Штат"),
              {{QStringLiteral("staff.dbf"), QStringLiteral("C:\\old\\staff.dbf")},
               {QStringLiteral("posts.dbf"), QStringLiteral("C:\\old\\posts.dbf")}});
    addObject(QStringLiteral("Внешний"),
              {{QStringLiteral("staff.dbf"), QStringLiteral("C:\\old\\staff.dbf")}},
              kLocationExternal);
    addObject(QStringLiteral("Сервер"),
              {{QStringLiteral("staff.dbf"), QStringLiteral("[Сервер - s]"), stSqlServer}});
    addObject(QStringLiteral("Без источников"), {});
    const ObjectListModel &list = state::schema().objectList();
    main.ChekedShema(true);
    state::schema().bShemaChanged = false;

    prompt.expect(kSomeMissing, PromptAnswer::Ok);
    CorrectPaths(root);
    prompt.verifyDone();

    const SchemaState &schema = state::schema();
    auto location = [&](int object, int table) {
        return schema.object(qint16(object)).TableProperty(qint16(table), pcSourcePath).toString();
    };
    EXPECT_EQ(location(1, 1), QDir(root).filePath(QStringLiteral("kadry/PERSON.DBF")));
    EXPECT_EQ(location(1, 2), QDir(root).filePath(QStringLiteral("kadry/sub/Depart.dbf")));
    EXPECT_EQ(location(2, 1), QDir(root).filePath(QStringLiteral("staff.dbf")));
    EXPECT_EQ(location(2, 2), QStringLiteral("C:\\old\\posts.dbf"));
    EXPECT_EQ(location(3, 1), QDir(root).filePath(QStringLiteral("staff.dbf")));
    EXPECT_EQ(location(4, 1), QStringLiteral("[Сервер - s]"));
    EXPECT_FALSE(schema.bShemaChanged);

    auto checked = [&](int object) { return list.isChecked(list.rowOf(qint16(object))); };
    EXPECT_EQ(list.rowCount(), 4);  // the "External" object has no row
    EXPECT_TRUE(checked(1));
    EXPECT_FALSE(checked(2));
    EXPECT_FALSE(checked(4));
    EXPECT_TRUE(checked(5));  // no sources: nothing missing
    EXPECT_FALSE(main.pbCommon()->isVisible());
}

TEST_F(ServiceToolTest, CorrectPathsReportsWhenEveryFileWasFound)
{
    form();
    const QString root = path(QStringLiteral("new"));
    touch(path(QStringLiteral("new/a/x.dbf")));
    addObject(QStringLiteral("Объект"), {{QStringLiteral("X.dbf"), QStringLiteral("/old/x.dbf")}});
    prompt.expect(kAllCorrected, PromptAnswer::Ok);
    CorrectPaths(root);
    EXPECT_EQ(state::schema().object(1).TableProperty(1, pcSourcePath).toString(),
              QDir(root).filePath(QStringLiteral("a/x.dbf")));
}

// A failure part-way: the progress is hidden, the error is shown in a plain
// box, and the paths corrected before it stay corrected.
TEST_F(ServiceToolTest, CorrectPathsKeepsWhatWasDoneBeforeAFailure)
{
    frmMain &main = form();
    const QString root = path(QStringLiteral("new"));
    touch(path(QStringLiteral("new/x.dbf")));
    addObject(QStringLiteral("Объект"), {{QStringLiteral("x.dbf"), QStringLiteral("/old/x.dbf")}});
    state::schema().nIObjectCount = 2;  // names an object that is not there

    prompt.expect({QStringLiteral("Subscript out of range"), QString(), PromptIcon::None,
                   PromptButtons::Ok},
                  PromptAnswer::Ok);
    CorrectPaths(root);
    prompt.verifyDone();
    EXPECT_EQ(state::schema().object(1).TableProperty(1, pcSourcePath).toString(),
              QDir(root).filePath(QStringLiteral("x.dbf")));
    EXPECT_FALSE(main.pbCommon()->isVisible());
}
