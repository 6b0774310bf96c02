// A DBF source with what viewers leave after its records is converted whole; one
// whose record count is short of the records it holds is refused, nothing written.
#include "runtruthfixture.h"

#include <QFile>

namespace {

void appendBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write(bytes);
}

}  // namespace

TEST_F(RunTruthTest, SourceTablesWithHarmlessTailsAreConvertedWhole)
{
    const QString name = QStringLiteral("Должности");
    const QString path = QDir(sourceFolder()).filePath(QStringLiteral("T.dbf"));
    const struct {
        const char *label;
        QByteArray tail;  // after the end mark
    } cases[] = {
        {"two end marks", QByteArray("\x1a")},
        {"NUL padding", QByteArray(100, '\0')},
        {"a stray byte", QByteArray("?")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        exec(QStringLiteral("DELETE FROM convert_table"));
        exec(QStringLiteral("DELETE FROM diction"));
        writeSource(QStringLiteral("T"), {{"1", "первая"}, {"2", "вторая"}, {"3", "третья"}});
        appendBytes(path, c.tail);
        state::schema().IObjects.resize(1);
        list.clear();
        addEditorPosts(name, 1);
        run();
        EXPECT_EQ(closing(), QStringLiteral("Процесс конвертирования завершен\n") + name
                                 + QStringLiteral(": прочитано 3, записано 3, отказано 0"));
        EXPECT_EQ(count(QStringLiteral("diction WHERE object = 100")), 3);
    }

    // A whole record after the counted ones (the file changed after the object was
    // made): the count is short, the table refused.
    exec(QStringLiteral("DELETE FROM convert_table"));
    exec(QStringLiteral("DELETE FROM diction"));
    writeSource(QStringLiteral("T"), {{"1", "первая"}, {"2", "вторая"}});
    state::schema().IObjects.resize(1);
    list.clear();
    addEditorPosts(name, 1);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    file.seek(4);
    file.write(QByteArray("\x01\0\0\0", 4));
    file.close();
    prompt.expectAny(platform::PromptAnswer::No);
    run();
    const QString protocol = contentOf(name + QStringLiteral(".txt"));
    EXPECT_TRUE(protocol.contains(
        QStringLiteral("\nПричина: каталог %1: Файл %2 повреждён: записей в заголовке 1, а в "
                       "файле целых записей 2\n")
            .arg(QDir::toNativeSeparators(sourceFolder()), QDir::toNativeSeparators(path))))
        << protocol.toStdString();
    EXPECT_EQ(count(QStringLiteral("diction WHERE object = 100")), 0);
    EXPECT_EQ(closing(), QStringLiteral("Процесс конвертирования завершен с ошибками: "
                                        "остановлено объектов - 1\n")
                             + name
                             + QStringLiteral(": прочитано 0, записано 0, отказано 0, "
                                              "остановлен: источник не получен"));
}
