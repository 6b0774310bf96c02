// Source tables of the conversion object: adding one with its column list and
// alias, removing one, the object's DBF folder, and drawing a table's box in
// the object editor.
#include "schema/ciobject.h"

#include "platform/apperror.h"
#include "platform/connection.h"
#include "platform/errortext.h"
#include "platform/fieldvalues.h"
#include "platform/prompt.h"
#include "platform/variantvalue.h"
#include "schema/decl.h"
#include "schema/objects.h"
#include "schema/pathnames.h"
#include "schema/sourcecolumnsreader.h"
#include "schema/sourceframesport.h"

#include <limits>

using platform::AppError;
using platform::MsgBox;
using platform::PromptButtons;
using platform::PromptIcon;

namespace {

constexpr quint32 kCaptionGrey = 0x808080;

// The folder matters only for DBF tables. The server branch dereferences the source connection
// without a test, so the caller has to make sure it exists; AddTable does that before it calls the
// reader.
QVector<platform::SourceColumn> defaultColumns(quint8 type, const QString &folder,
                                               const QString &table)
{
    if (type == stDbf)
        return platform::dbfTableColumns(folder, table);
    return platform::sqlTableColumns(*state::connections().cnnSource, table);
}

// Returns a reference to the one reader held for the whole program, created on first use. The
// reference lets setSourceColumnsReader replace it in place.
SourceColumnsReader &currentReader()
{
    static SourceColumnsReader reader = defaultColumns;
    return reader;
}

// AddTable's own refusals share one number and source and differ only in the text, which its catch
// block then shows to the user.
AppError sourceError(const QString &description)
{
    return AppError::application(1, QStringLiteral("cIObject.AddTable"), description);
}

}  // namespace

// Hands back the previous reader so that a caller can put it back later. An empty function
// restores the default one, so AddTable can call the current reader without testing it.
SourceColumnsReader setSourceColumnsReader(SourceColumnsReader reader)
{
    SourceColumnsReader previous = currentReader();
    currentReader() = reader ? std::move(reader) : SourceColumnsReader(defaultColumns);
    return previous;
}

// The path is both input and output: a DBF path is split into folder and file name, while for a
// server table it is overwritten with the type caption. Standard exceptions end in a message box,
// so the caller sees a failure only by the unchanged table count.
void cIObject::AddTable(QString &path, const QString &typeCaption, const QString &tableName)
{
    const qint16 before = m_nCount;
    try {
        if (before == std::numeric_limits<qint16>::max())
            throw platform::AppError(platform::Error::Overflow);
        const qint16 n = before + 1;
        // The count goes up before the table is stored because MakeAlias takes m_nCount as the
        // number of the table being added and searches only those below it. The catch block takes
        // the increase back.
        m_nCount = n;

        QString fileName;
        QString item;
        quint8 type = 0;
        QVector<platform::SourceColumn> columns;
        if (typeCaption == kSourceTypeDbf) {
            const QString folder = SplitPath(path, fileName);
            // The table is opened as <name>.dbf: a name with a second dot would
            // open another file than the one chosen.
            if (fileName.count(QLatin1Char('.')) > 1)
                throw sourceError(QStringLiteral("Имя файла DBF содержит более одной точки: ")
                                  + fileName);
            item = GetNameBeforeDot(fileName);
            type = stDbf;
            columns = currentReader()(type, folder, item);
        } else if (typeCaption == kSourceTypeSqlServer) {
            fileName = tableName;
            item = tableName;
            path = SourceTypeCaption(stSqlServer);
            type = stSqlServer;
            // This test has to stand before the reader call, since the default reader uses the
            // connection directly.
            const auto &connection = state::connections().cnnSource;
            if (!connection || !connection->isOpen())
                throw sourceError(QStringLiteral("Соединение с сервером источника не установлено"));
            columns = currentReader()(type, QString(), item);
        } else {
            throw sourceError(QStringLiteral("Неизвестный тип источника: ") + typeCaption);
        }

        // The record is filled in a local variable and moved into the list as the last step, so a
        // failure while reading columns or making the alias leaves no partial table there.
        SourceTableRec table;
        table.SOURCE_POS = n;
        table.SOURCE_ITEM = item;
        table.FILENAME = fileName;
        table.SOURCE_PATH = path;
        bool found = false;
        MakeAlias(item, table.SOURCE_ALIAS, found);
        table.SOURCE_TYPE = type;
        // Columns are numbered from 1 with a blank element 0: three columns give four elements
        // with SF_POS 1 to 3. Relations refer to a column by that SF_POS.
        table.Fields.resize(columns.size() + 1);
        for (qsizetype i = 0; i < columns.size(); ++i) {
            SourceFieldRec &field = table.Fields[i + 1];
            field.SF_POS = static_cast<qint16>(i + 1);
            field.SF_NAME = columns[i].name;
            field.SF_DATATYPE = GetADOTypeName(columns[i].adoType);
        }

        m_sources.resize(n + 1);
        m_sources[n] = std::move(table);
    } catch (const std::exception &error) {
        // Restores the old count and cuts off a slot that may already have been added. On a list
        // that was still empty the size test fails and nothing is resized.
        m_nCount = before;
        if (m_sources.size() > static_cast<size_t>(before) + 1)
            m_sources.resize(before + 1);
        MsgBox(QStringLiteral("Ошибка при добавлении источника.") + QStringLiteral("\n")
                   + platform::errorText(error),
               PromptButtons::Ok, PromptIcon::Critical, QStringLiteral("Добавление источника"));
    }
}

// Closes the gap by moving each later table one index down. Removing table 2 of 4 moves 3 to 2 and
// 4 to 3, then drops the last slot, which leaves the filler and three tables.
void cIObject::RemoveSource(qint16 table)
{
    try {
        if (table < 1 || table > m_nCount || static_cast<size_t>(m_nCount) >= m_sources.size())
            throw platform::AppError(platform::Error::Subscript);
        // The moved tables keep their SOURCE_POS: joins and mappings name tables by it.
        for (qint16 i = table; i < m_nCount; ++i)
            m_sources[i] = std::move(m_sources[i + 1]);
        --m_nCount;
        m_sources.resize(m_nCount + 1);
    } catch (const std::exception &) {
        MsgBox(QStringLiteral("Erorr in RemoveSource"));
    }
}

// The folder is taken from the table with the highest index, not from all tables, and an object
// without tables raises a subscript error.
QString cIObject::TableLocation() const
{
    if (m_nCount < 1 || static_cast<size_t>(m_nCount) >= m_sources.size())
        throw platform::AppError(platform::Error::Subscript);
    QString file;
    return SplitPath(m_sources[m_nCount].SOURCE_PATH, file);
}

// Two numbers are at work: table picks the source record, control picks the box on the form and
// thereby its place. The box has to be loaded before anything is set on it, and it is made visible
// only after it is filled and placed.
void cIObject::ShowTable(qint16 table, qint16 control, SourceFramesPort &frames)
{
    try {
        if (table < 1 || static_cast<size_t>(table) >= m_sources.size())
            throw platform::AppError(platform::Error::Subscript);
        const SourceTableRec &source = m_sources[table];
        frames.loadControl(control);
        // FillFieldList reports its own errors and does not pass them on, so the box is still
        // placed and shown when its list could not be filled.
        FillFieldList(table, frames, control);
        frames.setCaptionText(control, source.SOURCE_ALIAS.isEmpty() ? source.SOURCE_ITEM
                                                                     : source.SOURCE_ALIAS);
        // Consecutive boxes alternate between two rows: odd controls low, even high.
        const int left = frames.frameWidth(control) * (control - 1) + 500 * control;
        // Control 1 gets 540 + 450 = 990 and control 2 gets 540 - 450 = 90. Horizontally each box
        // stands 500 units after the previous one: with a width of 2000 the left edges are 500,
        // 3000 and 5500.
        const int top = 540 - IntPower(-1, control) * 450;
        frames.setFramePosition(control, left, top);
        // The tag leads from the box back to its table, since the two numbers need not be equal.
        frames.setFrameTag(control, table);
        frames.setFrameVisible(control, true);
        frames.setListVisible(control, true);
        frames.setCaptionVisible(control, true);
        frames.setCaptionBackColor(control, kCaptionGrey);
    } catch (const std::exception &error) {
        MsgBox(QStringLiteral("Ошибка при выводе источника на экран.") + QStringLiteral("\n")
                   + platform::errorText(error),
               PromptButtons::Ok, PromptIcon::Critical,
               QStringLiteral("Вывод источника на экран"));
    }
}

// Starts at index 1 to pass over the blank element and adds the names in column order. Nothing is
// cleared first, so calling it again for the same control adds the names again.
void cIObject::FillFieldList(qint16 table, SourceFramesPort &frames, qint16 control)
{
    try {
        if (table < 1 || static_cast<size_t>(table) >= m_sources.size())
            throw platform::AppError(platform::Error::Subscript);
        const QVector<SourceFieldRec> &fields = m_sources[table].Fields;
        for (qsizetype i = 1; i < fields.size(); ++i)
            frames.addListItem(control, fields[i].SF_NAME);
    } catch (const std::exception &error) {
        MsgBox(QStringLiteral("Ошибка при выводе полей источника.") + QStringLiteral("\n")
                   + platform::errorText(error),
               PromptButtons::Ok, PromptIcon::Critical, QStringLiteral("Вывод полей"));
    }
}

// The first table of a name gets no alias. A second "T" finds an earlier one without alias and
// becomes "T_1"; a third finds "T_1" and becomes "T_2".
void cIObject::MakeAlias(const QString &tableName, QString &alias, bool &found)
{
    // The last earlier table of the same name decides the number ...
    found = false;
    alias.clear();
    const qint16 last = m_nCount - 1;  // the table being added is number m_nCount
    qint16 number = 0;
    for (qint16 i = 1; i <= last && static_cast<size_t>(i) < m_sources.size(); ++i) {
        if (m_sources[i].SOURCE_ITEM == tableName) {
            found = true;
            // Each further match overwrites the number, which is how the last one comes to decide.
            number = NextAliasNumber(m_sources[i].SOURCE_ALIAS);
        }
    }
    if (!found)
        return;

    // ... but an alias already given to another table (after a rename) is
    // passed over, since the generated statement would name two tables alike.
    auto inUse = [&](const QString &candidate) {
        // A table without alias counts under its own name. The comparison ignores case, unlike the
        // search for equal table names above, because SQL names that differ only in case may
        // clash.
        for (qint16 i = 1; i <= last && static_cast<size_t>(i) < m_sources.size(); ++i) {
            const SourceTableRec &other = m_sources[i];
            const QString &shownAs = other.SOURCE_ALIAS.isEmpty() ? other.SOURCE_ITEM
                                                                  : other.SOURCE_ALIAS;
            if (shownAs.compare(candidate, Qt::CaseInsensitive) == 0)
                return true;
        }
        return false;
    };
    // The wider type lets the search go past the qint16 range. It ends because only a finite
    // number of earlier tables can occupy a candidate.
    qint32 candidate = number;
    while (inUse(tableName + QLatin1Char('_') + QString::number(candidate)))
        ++candidate;
    alias = tableName + QLatin1Char('_') + QString::number(candidate);
}

// "T_4" gives 5. Without an underscore, with a tail that is no number as in "MY_TABLE", or at
// 32767 where adding one would overflow, numbering starts again at 1 and MakeAlias then skips the
// names in use.
qint16 cIObject::NextAliasNumber(const QString &alias)
{
    // The last underscore counts, since the table name may contain some itself: "A_B_2" gives 3.
    const qsizetype underscore = alias.lastIndexOf(QLatin1Char('_'));
    if (underscore < 0)
        return 1;
    bool ok = false;
    const qint16 number = alias.mid(underscore + 1).trimmed().toShort(&ok);
    if (!ok || number == std::numeric_limits<qint16>::max())
        return 1;
    return number + 1;
}
