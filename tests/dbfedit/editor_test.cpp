// The DBF table editor on a CP866 fixture: the text decoded, a cell edit, an
// appended and a deleted record saved through a file written aside; every byte
// it did not change stays, also the code-page byte.
#include "dbftables.h"
#include "dbfedit/dbfeditwindow.h"
#include "dbfedit/dbftablemodel.h"
#include "mainwindowfixture.h"
#include "dbf/dbffile.h"
#include "dbf/dbffolderconnection.h"
#include "platform/apperror.h"
#include "platform/recordset.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTableView>
#include <QTemporaryDir>

#include <csignal>
#include <functional>
#include <sys/resource.h>

using dbfedit::DbfEditWindow;
using platform::DbfField;
using platform::DbfFile;
using platform::PromptAnswer;
using platform::PromptButtons;
using platform::PromptIcon;

namespace {

QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class EditorTest : public MainWindowFixture {
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        ASSERT_TRUE(dir.isValid());
        table = dir.filePath(QStringLiteral("os_mol.dbf"));
        makeTable();
    }

    void makeTable()
    {
        const QVector<DbfField> fields{dbfField("NAME", 'C', 20), dbfField("SUMMA", 'N', 10, 2),
                                       dbfField("DAT", 'D', 8)};
        DbfFile::create(table, fields, 0x65);
        DbfFile file;
        file.open(table);
        const QVector<bool> all(3, true);
        file.appendRecords({file.encodeRecord({QStringLiteral("Иванов"), 1.5, QDate(2024, 1, 2)}, all),
                            file.encodeRecord({QStringLiteral("Петров"), 2.0, QDate(2024, 2, 3)}, all),
                            file.encodeRecord({QStringLiteral("Сидоров"), 3.25, QVariant()}, all)});
    }

    QTemporaryDir dir;
    QString table;
};

}  // namespace

TEST_F(EditorTest, EditsAppendsAndDeletesAreSavedAndOtherBytesStay)
{
    const QByteArray before = bytesOf(table);
    DbfEditWindow window;
    ASSERT_TRUE(window.openTable(table));
    auto *model = window.model();
    ASSERT_EQ(model->rowCount(), 3);
    EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), "NAME");
    EXPECT_EQ(model->data(model->index(0, 0)).toString(), "Иванов");
    EXPECT_EQ(model->data(model->index(1, 1)).toString(), "2.00");
    EXPECT_EQ(model->data(model->index(1, 2)).toString(), "03.02.2024");

    // A value the field cannot hold is refused, with a word why.
    prompt.expectAny(PromptAnswer::Ok);
    prompt.expectAny(PromptAnswer::Ok);
    EXPECT_FALSE(model->setData(model->index(0, 1), QStringLiteral("abc")));
    EXPECT_FALSE(model->setData(model->index(0, 2), QStringLiteral("31.02.2024")));
    QCoreApplication::processEvents();
    EXPECT_FALSE(model->isModified());

    ASSERT_TRUE(model->setData(model->index(1, 0), QStringLiteral("Петрова Ё.")));
    window.actAppend->trigger();
    ASSERT_EQ(model->rowCount(), 4);
    ASSERT_TRUE(model->setData(model->index(3, 0), QStringLiteral("Новая запись")));
    ASSERT_TRUE(model->setData(model->index(3, 1), QStringLiteral("7,5")));
    window.view()->setCurrentIndex(model->index(2, 0));
    window.actDelete->trigger();
    EXPECT_TRUE(model->isDeleted(2));
    window.actSave->trigger();
    prompt.verifyDone();
    EXPECT_FALSE(model->isModified());

    DbfFile file;
    file.open(table);
    ASSERT_EQ(file.recordCount(), 4u);
    EXPECT_EQ(file.codePageMark(), 0x65);
    EXPECT_EQ(file.recordValue(1, 0).toString(), "Петрова Ё.");
    EXPECT_EQ(file.recordValue(1, 2).toDate(), QDate(2024, 2, 3));
    EXPECT_TRUE(file.isDeleted(2));
    EXPECT_FALSE(file.isDeleted(3));
    EXPECT_EQ(file.recordValue(3, 0).toString(), "Новая запись");
    EXPECT_DOUBLE_EQ(file.recordValue(3, 1).toDouble(), 7.5);

    const QByteArray after = bytesOf(table);
    const int header = file.headerLength();
    const int length = file.recordLength();
    // The header outside the date (1..3) and the count (4..7), byte 29 with it.
    EXPECT_EQ(after.left(1), before.left(1));
    EXPECT_EQ(after.mid(8, header - 8), before.mid(8, header - 8));
    // Record 0 untouched; record 1 changed only in NAME; record 2 only in its flag.
    EXPECT_EQ(after.mid(header, length), before.mid(header, length));
    const int name = 1 + 20;
    EXPECT_EQ(after.mid(header + length + name, length - name),
              before.mid(header + length + name, length - name));
    EXPECT_EQ(after.mid(header + 2 * length + 1, length - 1),
              before.mid(header + 2 * length + 1, length - 1));
    EXPECT_EQ(after.at(header + 2 * length), '*');
    EXPECT_EQ(after.size(), before.size() + length);
    EXPECT_EQ(after.back(), char(0x1A));
}

// A table with what viewers leave after its records opens with every record, and a
// record appended to it is saved and read back; a count short of the records the
// file holds is refused with the counts, and the file keeps every byte.
TEST_F(EditorTest, TablesWithHarmlessTailsOpenAndCountsShortAreRefused)
{
    const QByteArray clean = bytesOf(table);  // three records and one end mark
    const QByteArray noMark = clean.chopped(1);
    const struct {
        const char *name;
        QByteArray file;
    } harmless[] = {
        {"no end mark", noMark},
        {"a stray byte where the end mark belongs", noMark + "x"},
        {"two end marks", clean + "\x1a"},
        {"NULs after the end mark", clean + QByteArray(200, '\0')},
    };
    for (const auto &c : harmless) {
        SCOPED_TRACE(c.name);
        QFile::remove(table);
        QFile out(table);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(c.file);
        out.close();
        DbfEditWindow window;
        ASSERT_TRUE(window.openTable(table));
        auto *model = window.model();
        ASSERT_EQ(model->rowCount(), 3);
        EXPECT_EQ(model->data(model->index(2, 0)).toString(), "Сидоров");
        window.actAppend->trigger();
        ASSERT_TRUE(model->setData(model->index(3, 0), QStringLiteral("Новая запись")));
        window.actSave->trigger();
        prompt.verifyDone();
        DbfFile file;
        file.open(table);
        ASSERT_EQ(file.recordCount(), 4u);
        EXPECT_EQ(file.recordValue(2, 0).toString(), "Сидоров");
        EXPECT_EQ(file.recordValue(3, 0).toString(), "Новая запись");
    }

    QByteArray countShort = clean;
    countShort[4] = 2;
    QFile::remove(table);
    QFile out(table);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(countShort);
    out.close();
    prompt.expect({QStringLiteral("Файл %1 повреждён: записей в заголовке 2, а в файле целых "
                                  "записей 3")
                       .arg(QDir::toNativeSeparators(table)),
                   QStringLiteral("Редактор таблиц"), PromptIcon::Critical, PromptButtons::Ok},
                  PromptAnswer::Ok);
    DbfEditWindow window;
    EXPECT_FALSE(window.openTable(table));
    EXPECT_EQ(bytesOf(table), countShort);
    prompt.verifyDone();
}

// A refused edit says why: the value, the field, its type and length and the
// table's code page, and the reason; the cell keeps its value.
TEST_F(EditorTest, ARefusedEditSaysWhy)
{
    DbfEditWindow window;
    ASSERT_TRUE(window.openTable(table));
    auto *model = window.model();
    const QString cp = model->file().codePage().name();
    const struct {
        int column;
        QString text;
        QString message;
    } cases[] = {
        {1, "abc", "Значение \"abc\" не записано в поле SUMMA (N(10,2), кодовая страница " + cp
                       + "): не число"},
        {1, "123456789", "Значение \"123456789\" не записано в поле SUMMA (N(10,2), кодовая "
                             "страница " + cp + "): число не помещается в поле N(10,2)"},
        {2, "31.02.2024", "Значение \"31.02.2024\" не записано в поле DAT (D(8), кодовая "
                              "страница " + cp + "): не дата вида дд.мм.гггг"},
        {0, "Иванов-Петров-Сидоров", "Значение \"Иванов-Петров-Сидоров\" не записано в поле "
                                     "NAME (C(20), кодовая страница " + cp
                                         + "): длиннее поля (20)"},
        {0, "Цена €", "Значение \"Цена €\" не записано в поле NAME (C(20), кодовая страница "
                          + cp + "): символ не входит в кодовую страницу " + cp},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const QVariant before = model->data(model->index(0, c.column));
        prompt.expect({c.message, QStringLiteral("Редактор таблиц"), PromptIcon::Exclamation,
                       PromptButtons::Ok},
                      PromptAnswer::Ok);
        EXPECT_FALSE(model->setData(model->index(0, c.column), c.text));
        EXPECT_EQ(model->lastRefusal(), c.message);
        QCoreApplication::processEvents();
        prompt.verifyDone();
        EXPECT_EQ(model->data(model->index(0, c.column)), before);
    }
    EXPECT_FALSE(model->isModified());
    EXPECT_EQ(cp, QStringLiteral("IBM866"));
}

TEST_F(EditorTest, UnsavedChangesAreAskedForOnClose)
{
    const QByteArray before = bytesOf(table);
    DbfEditWindow window;
    ASSERT_TRUE(window.openTable(table));
    window.show();
    ASSERT_TRUE(window.model()->setData(window.model()->index(0, 0), QStringLiteral("X")));
    const platform::PromptRequest ask{QStringLiteral("Сохранить изменения в таблице?"),
                                      QStringLiteral("Редактор таблиц"), PromptIcon::Question,
                                      PromptButtons::YesNoCancel};
    prompt.expect(ask, PromptAnswer::Cancel);
    EXPECT_FALSE(window.close());
    prompt.expect(ask, PromptAnswer::No);
    EXPECT_TRUE(window.close());
    prompt.verifyDone();
    EXPECT_EQ(bytesOf(table), before);
}

// A table with stored values that are no values of their fields (a date
// "NotAYear", a number "12a.5xyz!!") opens: each such value shows its stored
// text marked as damaged, with the reason, and the operator overwrites it; the
// saved table then reads whole, as the conversion reads it, where it was refused
// with a message naming the editor.
TEST_F(EditorTest, DamagedValuesAreShownMarkedAndCanBeCorrected)
{
    QByteArray bytes = bytesOf(table);
    DbfFile original;
    original.open(table);
    const int second = original.headerLength() + original.recordLength();
    const int third = second + original.recordLength();
    original.close();
    bytes.replace(second + 1 + 20, 10, QByteArray("12a.5xyz!!"));
    bytes.replace(third + 1 + 20 + 10, 8, QByteArray("NotAYear"));
    QFile out(table);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(bytes);
    out.close();

    const QString file = QDir::toNativeSeparators(table);
    const QString editorWord = QStringLiteral("; значение можно исправить в редакторе таблиц "
                                              "(vorsent_dbfedit в папке программы)");
    {
        platform::DbfFolderConnection folder(dir.path());
        try {
            folder.openRecordset(QStringLiteral("SELECT * FROM os_mol"));
            ADD_FAILURE() << "a damaged table read";
        } catch (const platform::AppError &error) {
            EXPECT_EQ(error.description(),
                      QStringLiteral("Файл %1 повреждён: запись 2, поле SUMMA: значение "
                                     "\"12a.5xyz!!\" не является числом")
                              .arg(file)
                          + editorWord);
        }
    }

    DbfEditWindow window;
    ASSERT_TRUE(window.openTable(table));
    auto *model = window.model();
    ASSERT_EQ(model->rowCount(), 3);
    const QModelIndex summa = model->index(1, 1);
    const QModelIndex date = model->index(2, 2);
    EXPECT_EQ(model->data(summa).toString(), QStringLiteral("12a.5xyz!! [повреждено]"));
    EXPECT_EQ(model->data(summa, Qt::EditRole).toString(), QStringLiteral("12a.5xyz!!"));
    EXPECT_EQ(model->data(date).toString(), QStringLiteral("NotAYear [повреждено]"));
    EXPECT_EQ(model->data(date, Qt::ToolTipRole).toString(),
              QStringLiteral("Значение в файле повреждено: \"NotAYear\" не является датой"));
    EXPECT_EQ(model->data(summa, Qt::ToolTipRole).toString(),
              QStringLiteral("Значение в файле повреждено: \"12a.5xyz!!\" не является числом"));
    EXPECT_EQ(model->damage(date), model->data(date, Qt::ToolTipRole).toString());
    EXPECT_TRUE(model->flags(date) & Qt::ItemIsEditable);
    // The rest of the table shows as always.
    EXPECT_EQ(model->data(model->index(2, 0)).toString(), QStringLiteral("Сидоров"));
    EXPECT_EQ(model->data(model->index(1, 2)).toString(), QStringLiteral("03.02.2024"));
    EXPECT_TRUE(model->damage(model->index(0, 1)).isEmpty());

    ASSERT_TRUE(model->setData(date, QStringLiteral("04.03.2024")));
    ASSERT_TRUE(model->setData(summa, QStringLiteral("12,5")));
    EXPECT_EQ(model->data(date).toString(), QStringLiteral("04.03.2024"));
    EXPECT_TRUE(model->damage(date).isEmpty());
    window.actSave->trigger();
    prompt.verifyDone();
    EXPECT_FALSE(model->isModified());

    platform::DbfFolderConnection folder(dir.path());
    auto rs = folder.openRecordset(QStringLiteral("SELECT name, summa, dat FROM os_mol"));
    QStringList rows;
    for (; !rs->eof(); rs->moveNext())
        rows << rs->value(0).toString() + QLatin1Char('|') + rs->value(1).toString()
                    + QLatin1Char('|') + rs->value(2).toDate().toString(Qt::ISODate);
    EXPECT_EQ(rows, (QStringList{QStringLiteral("Иванов|1.5|2024-01-02"),
                                 QStringLiteral("Петров|12.5|2024-02-03"),
                                 QStringLiteral("Сидоров|3.25|2024-03-04")}));
}

// A Visual FoxPro datetime that is no date (its milliseconds past a day) is
// damaged as a date or a number is: the folder refuses the table naming the
// editor, the editor shows its stored bytes marked, and an overwritten value
// reads whole.
TEST_F(EditorTest, ADamagedDateTimeIsShownMarkedAndCanBeCorrected)
{
    const QString path = dir.filePath(QStringLiteral("stamps.dbf"));
    DbfFile::create(path, {dbfField("NAME", 'C', 10), dbfField("STAMP", 'T', 8)}, 0x65, 0x30);
    {
        DbfFile file;
        file.open(path);
        const QVector<bool> all(2, true);
        file.appendRecords(
            {file.encodeRecord({QStringLiteral("a"), QDateTime(QDate(2024, 1, 2),
                                                               QTime(3, 4, 5), Qt::UTC)},
                               all),
             file.encodeRecord({QStringLiteral("b"), QDateTime(QDate(2024, 1, 3),
                                                               QTime(0, 0), Qt::UTC)},
                               all)});
    }
    QByteArray bytes = bytesOf(path);
    DbfFile original;
    original.open(path);
    // The milliseconds of record 2: 86400000, a day and not a time of it.
    const qint64 at = original.headerLength() + original.recordLength() + 1 + 10 + 4;
    original.close();
    bytes.replace(at, 4, QByteArray("\x00\x5c\x26\x05", 4));
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(bytes);
    out.close();

    const QString stored = QStringLiteral("99 8a 25 00 00 5c 26 05");
    try {
        platform::DbfFolderConnection folder(dir.path());
        folder.openRecordset(QStringLiteral("SELECT * FROM stamps"));
        ADD_FAILURE() << "a damaged table read";
    } catch (const platform::AppError &error) {
        EXPECT_EQ(error.description(),
                  QStringLiteral("Файл %1 повреждён: запись 2, поле STAMP: значение %2 не "
                                 "является датой и временем; значение можно исправить в "
                                 "редакторе таблиц (vorsent_dbfedit в папке программы)")
                      .arg(QDir::toNativeSeparators(path), stored));
    }

    DbfEditWindow window;
    ASSERT_TRUE(window.openTable(path));
    auto *model = window.model();
    const QModelIndex damaged = model->index(1, 1);
    EXPECT_EQ(model->data(damaged).toString(), stored + QStringLiteral(" [повреждено]"));
    EXPECT_EQ(model->data(damaged, Qt::ToolTipRole).toString(),
              QStringLiteral("Значение в файле повреждено: \"%1\" не является датой и временем")
                  .arg(stored));
    EXPECT_EQ(model->data(model->index(0, 1)).toString(), QStringLiteral("02.01.2024 03:04:05"));
    EXPECT_TRUE(model->flags(damaged) & Qt::ItemIsEditable);
    ASSERT_TRUE(model->setData(damaged, QStringLiteral("03.01.2024 12:30:00")));
    EXPECT_TRUE(model->damage(damaged).isEmpty());
    window.actSave->trigger();
    prompt.verifyDone();

    platform::DbfFolderConnection folder(dir.path());
    auto rs = folder.openRecordset(QStringLiteral("SELECT name, stamp FROM stamps"));
    QStringList rows;
    for (; !rs->eof(); rs->moveNext())
        rows << rs->value(0).toString() + QLatin1Char('|')
                    + rs->value(1).toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    EXPECT_EQ(rows, (QStringList{QStringLiteral("a|2024-01-02 03:04:05"),
                                 QStringLiteral("b|2024-01-03 12:30:00")}));
}

// Writes to files stop at limit bytes while it lives (also for root); the
// signal the kernel sends past the limit is ignored, so the write fails instead.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t limit)
    {
        m_signal = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_saved);
        rlimit lowered = m_saved;
        lowered.rlim_cur = limit;
        m_ok = setrlimit(RLIMIT_FSIZE, &lowered) == 0;
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_signal);
    }
    bool ok() const { return m_ok; }

private:
    rlimit m_saved{};
    void (*m_signal)(int) = nullptr;
    bool m_ok = false;
};

TEST_F(EditorTest, AFailedWriteAsideLeavesTheOldTable)
{
    const QByteArray before = bytesOf(table);
    ASSERT_GT(before.size(), 64);
    DbfEditWindow window;
    ASSERT_TRUE(window.openTable(table));
    ASSERT_TRUE(window.model()->setData(window.model()->index(0, 0), QStringLiteral("X")));
    window.actAppend->trigger();
    prompt.expectAny(PromptAnswer::Ok);
    bool saved = true;
    {
        // The copy written aside is cut short: the disk is "full" after 64 bytes.
        FileSizeLimit limit(64);
        ASSERT_TRUE(limit.ok());
        saved = window.save();
    }
    EXPECT_FALSE(saved);
    ASSERT_EQ(prompt.shown().size(), 1);
    EXPECT_EQ(prompt.shown()[0].icon, PromptIcon::Critical);
    EXPECT_EQ(prompt.shown()[0].title, QStringLiteral("Редактор таблиц"));
    // The reason in the operator's words, not the C library's "File too large".
    EXPECT_EQ(prompt.shown()[0].text, QStringLiteral("Не удалось сохранить таблицу ") + table
                                          + QStringLiteral(": файл больше, чем допускает система"));
    EXPECT_EQ(bytesOf(table), before);
    // Nothing is left beside the table, and the edits are still there to save.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("os_mol.dbf")});
    EXPECT_TRUE(window.model()->isModified());
    EXPECT_EQ(window.model()->rowCount(), 4);
    EXPECT_TRUE(window.save());
    DbfFile file;
    file.open(table);
    EXPECT_EQ(file.recordCount(), 4u);
    EXPECT_EQ(file.recordValue(0, 0).toString(), "X");
}

TEST_F(EditorTest, AFailedSaveInAReadOnlyFolderLeavesTheOldTable)
{
    const QByteArray before = bytesOf(table);
    DbfEditWindow window;
    ASSERT_TRUE(window.openTable(table));
    ASSERT_TRUE(window.model()->setData(window.model()->index(0, 0), QStringLiteral("X")));
    // The file written aside cannot be made in a read-only folder (skipped where
    // permissions are not enforced).
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    QFile probe(dir.filePath(QStringLiteral("probe")));
    if (probe.open(QIODevice::WriteOnly)) {
        probe.close();
        probe.remove();
        QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                              QFileDevice::ExeOwner);
        GTEST_SKIP() << "folder permissions are not enforced";
    }
    prompt.expectAny(PromptAnswer::Ok);
    EXPECT_FALSE(window.save());
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ExeOwner);
    ASSERT_EQ(prompt.shown().size(), 1);
    EXPECT_EQ(prompt.shown()[0].icon, PromptIcon::Critical);
    EXPECT_TRUE(prompt.shown()[0].text.startsWith(QStringLiteral("Не удалось сохранить таблицу ")))
        << prompt.shown()[0].text.toStdString();
    EXPECT_EQ(bytesOf(table), before);
    EXPECT_TRUE(window.model()->isModified());
}

// A table that another program changed after the editor read it is not written
// over: rows placed by the old header would mix layouts or lose records. The
// save is refused, the file keeps every byte, the window keeps its edits, and
// "Открыть заново" shows the table as it now is.
TEST_F(EditorTest, ASaveOverATableChangedSinceItWasReadIsRefused)
{
    const QVector<bool> all(3, true);
    const struct {
        const char *name;
        std::function<void()> change;
        int rowsAfterReopen;
        int nameLength;
    } cases[] = {
        {"another writer appended a record",
         [&] {
             DbfFile file;
             file.open(table);
             file.appendRecords({file.encodeRecord({QStringLiteral("Кузнецов"), 4.0, QVariant()}, all)});
         },
         4, 20},
        {"the table was rebuilt with a wider field",
         [&] {
             ASSERT_TRUE(QFile::remove(table));
             DbfFile::create(table, {dbfField("NAME", 'C', 40), dbfField("SUMMA", 'N', 10, 2),
                                     dbfField("DAT", 'D', 8)},
                             0x65);
             DbfFile file;
             file.open(table);
             file.appendRecords({file.encodeRecord({QStringLiteral("Иванов"), 1.5, QVariant()}, all),
                                 file.encodeRecord({QStringLiteral("Петров"), 2.0, QVariant()}, all)});
         },
         2, 40},
        {"a second editor saved first",
         [&] {
             DbfEditWindow second;
             ASSERT_TRUE(second.openTable(table));
             ASSERT_TRUE(second.model()->setData(second.model()->index(1, 0), QStringLiteral("Y")));
             ASSERT_TRUE(second.save());
         },
         3, 20},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        makeTable();
        DbfEditWindow window;
        ASSERT_TRUE(window.openTable(table));
        ASSERT_TRUE(window.model()->setData(window.model()->index(0, 0), QStringLiteral("X")));
        window.actAppend->trigger();
        c.change();
        const QByteArray changed = bytesOf(table);

        const platform::PromptRequest refusal{
            QStringLiteral("Таблица изменена другой программой после открытия: ") + table
                + QStringLiteral("\nТаблица не сохранена, файл оставлен как есть; правки остались в "
                                 "окне. \"Открыть заново\" прочитает таблицу из файла (правки окна "
                                 "будут потеряны)."),
            QStringLiteral("Редактор таблиц"), PromptIcon::Critical, PromptButtons::Ok};
        prompt.expect(refusal, PromptAnswer::Ok);
        EXPECT_FALSE(window.save());
        prompt.verifyDone();
        EXPECT_EQ(bytesOf(table), changed);
        EXPECT_TRUE(window.model()->isModified());
        ASSERT_EQ(window.model()->rowCount(), 4);
        EXPECT_EQ(window.model()->data(window.model()->index(0, 0)).toString(), "X");

        // Refused as often as it is tried; nothing beside the table is left.
        prompt.expect(refusal, PromptAnswer::Ok);
        EXPECT_FALSE(window.save());
        prompt.verifyDone();
        EXPECT_EQ(bytesOf(table), changed);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("os_mol.dbf")});

        // Reopened, the window shows the file, and a save lands on it whole.
        prompt.expect({QStringLiteral("Правки, не сохраненные в таблице, будут потеряны. Открыть "
                                      "таблицу заново?"),
                       QStringLiteral("Редактор таблиц"), PromptIcon::Question, PromptButtons::YesNo},
                      PromptAnswer::Yes);
        ASSERT_TRUE(window.reopen());
        prompt.verifyDone();
        EXPECT_FALSE(window.model()->isModified());
        ASSERT_EQ(window.model()->rowCount(), c.rowsAfterReopen);
        ASSERT_TRUE(window.model()->setData(window.model()->index(0, 0), QStringLiteral("Z")));
        window.actAppend->trigger();
        ASSERT_TRUE(window.save());
        DbfFile file;
        file.open(table);
        EXPECT_EQ(file.recordCount(), quint32(c.rowsAfterReopen + 1));
        EXPECT_EQ(file.recordValue(0, 0).toString(), "Z");
        EXPECT_EQ(file.fields()[0].length, c.nameLength);
        file.close();
        ASSERT_TRUE(QFile::remove(table));
    }
}

// A table that can no longer be read leaves the window as it was: the rows and
// edits stay, nothing can be appended to an empty table and saved over the file.
TEST_F(EditorTest, ATableThatNoLongerReadsKeepsTheWindowAndIsNotWritten)
{
    DbfEditWindow window;
    ASSERT_TRUE(window.openTable(table));
    ASSERT_TRUE(window.model()->setData(window.model()->index(0, 0), QStringLiteral("X")));
    {
        QFile file(table);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("not a table");
    }
    const QByteArray broken = bytesOf(table);
    prompt.expectAny(PromptAnswer::Yes);  // reopen, losing the edits
    prompt.expectAny(PromptAnswer::Ok);   // the table cannot be read
    EXPECT_FALSE(window.reopen());
    prompt.verifyDone();
    EXPECT_EQ(window.model()->rowCount(), 3);
    EXPECT_EQ(window.model()->columnCount(), 3);
    EXPECT_TRUE(window.model()->isModified());
    EXPECT_EQ(window.model()->data(window.model()->index(0, 0)).toString(), "X");
    window.actAppend->trigger();
    EXPECT_EQ(window.model()->rowCount(), 4);
    prompt.expectAny(PromptAnswer::Ok);
    EXPECT_FALSE(window.save());
    ASSERT_EQ(prompt.shown().size(), 3);
    EXPECT_TRUE(prompt.shown()[2].text.startsWith(
        QStringLiteral("Таблица изменена другой программой после открытия: ")));
    EXPECT_EQ(bytesOf(table), broken);
}
