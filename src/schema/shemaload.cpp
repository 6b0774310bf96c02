// The open command and the reading routines. Each part of a schema (header,
// objects, diagram) is read into a value of its own first; "take" puts a part
// that was read whole into the program-wide state. Values are read strictly
// (StoredRow); a Null text reads as empty text.
#include "schema/shemaload.h"

#include "platform/apperror.h"
#include "platform/connection.h"
#include "platform/errortext.h"
#include "platform/programfolder.h"
#include "platform/prompt.h"
#include "platform/variantvalue.h"
#include "schema/ciobject.h"
#include "schema/decl.h"
#include "schema/jetimport.h"
#include "schema/mainformport.h"
#include "schema/objectlistmodel.h"
#include "schema/objects.h"
#include "schema/shemafile.h"
#include "schema/shemaports.h"
#include "schema/shemasave.h"
#include "schema/shemasettings.h"

#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

using platform::AppError;
using platform::Error;
using platform::errorText;
using platform::MsgBox;
using platform::PromptAnswer;
using platform::PromptButtons;
using platform::PromptIcon;

namespace {

using shemafile::ServerSettings;

// A schema the program cannot take, refused with a message of its own.
class RefusedSchema : public std::runtime_error {
public:
    explicit RefusedSchema(const QString &message)
        : std::runtime_error(message.toStdString()), text(message)
    {
    }
    QString text;
};

platform::Connection &shemaConnection()
{
    const auto &cnn = state::connections().cnnShema;
    if (!cnn || !cnn->isOpen())
        throw AppError(Error::ConnectionClosed, QStringLiteral("Connection"),
                       QStringLiteral("Файл схем не открыт"));
    return *cnn;
}

// Every row of table whose key column equals id, in stored order, with the
// statement kept in strSQL. A failure names the table.
QList<QSqlRecord> readRows(platform::Connection &cnn, const char *table, const char *key,
                           qint64 id)
{
    const QString sql = QStringLiteral("SELECT * FROM %1 WHERE %2 = ? ORDER BY rowid")
                            .arg(QLatin1String(table), QLatin1String(key));
    state::schema().strSQL = sql;
    QSqlQuery query(cnn.database());
    query.setForwardOnly(true);
    auto fail = [&] {
        throw AppError(Error::Provider, QStringLiteral("QSQLITE"),
                       QStringLiteral("таблица ") + QLatin1String(table) + QStringLiteral(": ") +
                           query.lastError().databaseText());
    };
    if (!query.prepare(sql))
        fail();
    query.addBindValue(id);
    if (!query.exec())
        fail();
    QList<QSqlRecord> rows;
    while (query.next())
        rows << query.record();
    return rows;
}

QString damagedText(const QString &table, const QString &owner, const QString &column,
                    const QString &problem)
{
    return QStringLiteral("Схема повреждена: таблица ") + table + QStringLiteral(", ") + owner +
           QStringLiteral(", поле ") + column + QStringLiteral(": ") + problem;
}

// The values of one stored row, read strictly: a missing column, a Null in a
// required number, a number that is not whole or lies outside its set, and a
// text longer than the program stores refuse the schema with a message naming
// the table, the row's owner (schema, object, relation) and the column.
class StoredRow {
public:
    StoredRow(const QSqlRecord &row, const char *table, QString owner)
        : m_row(row), m_table(QLatin1String(table)), m_owner(std::move(owner))
    {
    }

    void setOwner(const QString &owner) { m_owner = owner; }

    [[noreturn]] void refuse(const char *column, const QString &problem) const
    {
        throw RefusedSchema(damagedText(m_table, m_owner, QLatin1String(column), problem));
    }

    // Empty text for a Null.
    QString text(const char *column) const
    {
        const QVariant value = valueOf(column);
        if (value.isNull())
            return QString(QLatin1String(""));
        const QString text = value.toString();
        const qsizetype limit = shemafile::textLimit(m_table, QLatin1String(column));
        if (text.size() > limit)
            refuse(column, QStringLiteral("текст длиной %1 симв. длиннее допустимых %2 симв.")
                               .arg(text.size())
                               .arg(limit));
        return text;
    }

    // A whole number between low and high; a Null gives fallback when there is one.
    qint64 whole(const char *column, qint64 low, qint64 high,
                 std::optional<qint64> fallback = std::nullopt) const
    {
        const QVariant value = valueOf(column);
        if (value.isNull()) {
            if (fallback)
                return *fallback;
            refuse(column, QStringLiteral("значение не задано (Null)"));
        }
        const qint64 number = wholeNumber(column, value);
        if (number < low || number > high)
            refuse(column, QStringLiteral("значение %1 вне допустимого диапазона (%2..%3)")
                               .arg(number)
                               .arg(low)
                               .arg(high));
        return number;
    }

    template <typename T>
    T whole(const char *column) const
    {
        return static_cast<T>(
            whole(column, std::numeric_limits<T>::min(), std::numeric_limits<T>::max()));
    }

    // A whole number of a set of values (listed in the message when refused).
    qint64 oneOf(const char *column, std::initializer_list<qint64> allowed) const
    {
        const QVariant value = valueOf(column);
        if (value.isNull())
            refuse(column, QStringLiteral("значение не задано (Null)"));
        const qint64 number = wholeNumber(column, value);
        if (std::find(allowed.begin(), allowed.end(), number) == allowed.end()) {
            QStringList set;
            for (const qint64 item : allowed)
                set << QString::number(item);
            refuse(column, QStringLiteral("значение %1 вне допустимого набора (%2)")
                               .arg(number)
                               .arg(set.join(QStringLiteral(", "))));
        }
        return number;
    }

    // False for a Null.
    bool boolean(const char *column) const { return whole(column, -32768, 32767, 0) != 0; }

    // A number of any size; 0 for a Null.
    float real(const char *column) const
    {
        const QVariant value = valueOf(column);
        if (value.isNull())
            return 0;
        bool ok = false;
        const double number = value.toDouble(&ok);
        if (!ok || !std::isfinite(number) || std::fabs(number) > std::numeric_limits<float>::max())
            refuse(column, QStringLiteral("значение %1 не является числом").arg(quote(value)));
        return static_cast<float>(number);
    }

private:
    QVariant valueOf(const char *column) const
    {
        const int index = m_row.indexOf(QLatin1String(column));
        if (index < 0)
            refuse(column, QStringLiteral("столбец отсутствует в файле"));
        return m_row.value(index);
    }

    static QString quote(const QVariant &value)
    {
        const QString text = value.toString();
        return text.size() <= 40 ? QLatin1Char('\'') + text + QLatin1Char('\'')
                                 : QLatin1Char('\'') + text.left(40) +
                                       QStringLiteral("...' (%1 симв.)").arg(text.size());
    }

    qint64 wholeNumber(const char *column, const QVariant &value) const
    {
        switch (value.metaType().id()) {
        case QMetaType::LongLong:
        case QMetaType::Int:
        case QMetaType::Bool:
            return value.toLongLong();
        case QMetaType::Double: {
            const double number = value.toDouble();
            if (std::isfinite(number) && number == std::trunc(number) &&
                std::fabs(number) < 9.0e15)
                return static_cast<qint64>(number);
            refuse(column, QStringLiteral("значение %1 не является целым числом")
                               .arg(QString::number(number, 'g', 17)));
        }
        default:
            break;
        }
        bool ok = false;
        const qint64 number = value.toString().trimmed().toLongLong(&ok);
        if (!ok)
            refuse(column, QStringLiteral("значение %1 не является целым числом").arg(quote(value)));
        return number;
    }

    const QSqlRecord &m_row;
    QString m_table;
    QString m_owner;
};

QString objectOwner(const QString &name)
{
    return QStringLiteral("объект '") + name + QLatin1Char('\'');
}

// --- owner keys ---

// A row whose owner key names no owner row belongs to no schema or object: it
// would vanish from what is loaded without a word, and the rows after it move
// up. A file the program wrote never holds one, so the file is refused.
void checkOwnerKeys(platform::Connection &cnn)
{
    const struct {
        const char *table;
        const char *key;
        const char *ownerTable;
        const char *ownerKey;
        const char *nameColumn;  // what names the row, or null
        const char *what;        // the row, as the message names it
        const char *ownerWhat;   // its owner, as the message names it
    } keys[] = {
        {"sobject", "SHEMA_ID", "shema", "SHEMA_ID", "OBJECT_NAME", "объект", "схемы"},
        {"diagr", "SHEMA_ID", "shema", "SHEMA_ID", nullptr, "связь", "схемы"},
        {"osource", "OBJECT_ID", "sobject", "OBJECT_ID", "SOURCE_ITEM", "источник", "объекта"},
        {"ofields", "OBJECT_ID", "sobject", "OBJECT_ID", "DEST_FNAME", "поле приемника",
         "объекта"},
        {"srelation", "OBJECT_ID", "sobject", "OBJECT_ID", "SREL_NAME", "объединение",
         "объекта"},
        {"sfields", "SOURCE_ID", "osource", "SOURCE_ID", "SF_NAME", "поле источника",
         "источника"},
    };
    for (const auto &k : keys) {
        // The first such row, with its number in the table's stored order.
        const QString sql =
            QStringLiteral("SELECT t.%2, %5, (SELECT COUNT(*) FROM %1 n WHERE n.rowid <= t.rowid) "
                           "FROM %1 t WHERE NOT EXISTS (SELECT 1 FROM %3 o WHERE o.%4 = t.%2) "
                           "ORDER BY t.rowid LIMIT 1")
                .arg(QLatin1String(k.table), QLatin1String(k.key), QLatin1String(k.ownerTable),
                     QLatin1String(k.ownerKey),
                     k.nameColumn ? QStringLiteral("t.") + QLatin1String(k.nameColumn)
                                  : QStringLiteral("NULL"));
        QSqlQuery query(cnn.database());
        query.setForwardOnly(true);
        if (!query.exec(sql))
            throw AppError(Error::Provider, QStringLiteral("QSQLITE"),
                           QStringLiteral("таблица ") + QLatin1String(k.table)
                               + QStringLiteral(": ") + query.lastError().databaseText());
        if (!query.next())
            continue;
        const QVariant key = query.value(0);
        const QString name = query.value(1).toString();
        QString row = QString::fromUtf8(k.what);
        if (!name.isEmpty())
            row += QStringLiteral(" '") + name.left(150) + QLatin1Char('\'');
        row += QStringLiteral(" (строка %1)").arg(query.value(2).toLongLong());
        const QString problem =
            key.isNull() ? QStringLiteral("значение не задано (Null)")
                         : QStringLiteral("%1 с кодом %2 в файле нет")
                               .arg(QString::fromUtf8(k.ownerWhat), key.toString());
        throw RefusedSchema(
            damagedText(QLatin1String(k.table), row, QLatin1String(k.key), problem));
    }
}

// --- header ---

struct Header {
    qint32 id = 0;
    qint16 destType = 0;
    QString name;
    bool listsRead = false;
    ServerSettings dest;
    qint16 useConvTable = 1;
    ServerSettings source;
};

QString codeOwner(qint32 id)
{
    return QStringLiteral("схема (код %1)").arg(id);
}

QString schemaOwner(const Header &header)
{
    return QStringLiteral("схема '") + header.name + QLatin1Char('\'');
}

Header readHeader(platform::Connection &cnn, qint32 id)
{
    const QList<QSqlRecord> rows =
        readRows(cnn, "shema", "SHEMA_ID", id);
    if (rows.isEmpty())
        throw AppError(Error::Provider, QStringLiteral("QSQLITE"),
                       QStringLiteral("Схема не найдена в файле (код ") + QString::number(id) +
                           QLatin1Char(')'));
    StoredRow row(rows.first(), "shema", codeOwner(id));
    Header header;
    header.id = id;
    header.name = row.text("SHEMA_NAME");
    row.setOwner(schemaOwner(header));
    const auto &types = state::schema().DestTypes;
    header.destType = static_cast<qint16>(
        row.whole("DEST_TYPE", 1, static_cast<qint64>(types.size()) - 1));
    const QString location = row.text("LOCATION");
    const QString batch = row.text("SHEMA_BATCH");
    if (types[header.destType].name == kDestTypeTelnira) {
        shemafile::parseDestList(location, header.dest, header.useConvTable);
        shemafile::parseSourceList(batch, header.source);
        header.listsRead = true;
    }
    return header;
}

void takeHeader(const Header &header)
{
    SchemaState &s = state::schema();
    s.nDestType = header.destType;
    s.strShemaName = header.name;
    s.lngShemaId = header.id;
    if (!header.listsRead)
        return;
    ConnectionState &c = state::connections();
    c.strDestServer = header.dest.server;
    c.strDestDatabase = header.dest.database;
    c.bDestWinAuth = header.dest.winAuth;
    c.strDestUser = header.dest.user;
    c.strDestPassword = header.dest.password;
    s.nUseConvTable = header.useConvTable;
    c.strSrcServer = header.source.server;
    c.strSrcDatabase = header.source.database;
    c.bSrcWinAuth = header.source.winAuth;
    c.strSrcUser = header.source.user;
    c.strSrcPassword = header.source.password;
}

// --- objects ---

using Objects = std::vector<std::shared_ptr<cIObject>>;  // object i at [i - 1]

constexpr qint64 kInt16Max = std::numeric_limits<qint16>::max();
constexpr qint64 kInt32Max = std::numeric_limits<qint32>::max();

// Whether an order column is a position of the file format, 1 to the number
// of rows of its owner, or an ordering column of our own that only orders.
enum class Order { Positions, Ordering };

// The rows of one owner in the order of their order column, each number read
// as a required whole number from 1 to high (rowOwner(k) names the k-th row as
// stored); a position also at most the number of rows. Two rows with one number
// leave the order, and so every position that refers to it, ambiguous: the
// schema is refused. So positions are exactly 1 to the number of rows: one
// past it would move a row that other rows point at by its place.
QList<QSqlRecord> inOrder(const QList<QSqlRecord> &rows, const char *table, const char *column,
                          qint64 high, const QString &owner,
                          const std::function<QString(int)> &rowOwner,
                          Order order = Order::Positions)
{
    if (order == Order::Positions)
        high = std::min<qint64>(high, rows.size());
    std::vector<std::pair<qint64, int>> keys;
    keys.reserve(size_t(rows.size()));
    for (int k = 0; k < rows.size(); ++k) {
        const StoredRow row(rows[k], table, rowOwner(k + 1));
        keys.emplace_back(row.whole(column, 1, high), k);
    }
    std::sort(keys.begin(), keys.end());
    for (size_t k = 1; k < keys.size(); ++k)
        if (keys[k].first == keys[k - 1].first)
            throw RefusedSchema(damagedText(
                QLatin1String(table), owner, QLatin1String(column),
                QStringLiteral("значение %1 у нескольких строк, порядок неоднозначен")
                    .arg(keys[k].first)));
    QList<QSqlRecord> sorted;
    sorted.reserve(rows.size());
    for (const auto &key : keys)
        sorted << rows[key.second];
    return sorted;
}

// rowOwner for the rows of an owner: "<owner>, <what> k".
std::function<QString(int)> numbered(const QString &owner, const QString &what)
{
    return [=](int k) { return owner + QStringLiteral(", ") + what + QLatin1Char(' ') +
                               QString::number(k); };
}

void readFields(platform::Connection &cnn, cIObject &object, qint64 objectId)
{
    const QString owner = objectOwner(object.ObjectName());
    const QList<QSqlRecord> rows =
        inOrder(readRows(cnn, "ofields", "OBJECT_ID", objectId), "ofields", "DEST_FPOS",
                kInt16Max, owner, numbered(owner, QStringLiteral("строка")));
    if (rows.size() > kInt16Max)
        throw AppError(Error::Overflow);
    object.setPropertyCount(static_cast<qint16>(rows.size()));
    qint16 i = 0;
    for (const QSqlRecord &record : rows) {
        ++i;
        const StoredRow row(record, "ofields", owner + QStringLiteral(", строка %1").arg(i));
        object.setObjectProperty(i, pcDestFName, row.text("DEST_FNAME"));
        object.setObjectProperty(i, pcSourceTName, row.text("SOURCE_TNAME"));
        object.setObjectProperty(i, pcSourceFName, row.text("SOURCE_FNAME"));
        object.setObjectProperty(i, pcPriznak,
                                 static_cast<int>(row.oneOf("PRIZNAK", {0, 1, 2, 3, 4, 5, 6})));
        object.setObjectProperty(i, pcCode, row.text("CODE"));
        object.setObjectProperty(
            i, pcLink,
            static_cast<qint32>(row.whole("LINK", std::numeric_limits<qint32>::min(),
                                          std::numeric_limits<qint32>::max(), 0)));
        object.setObjectProperty(i, pcSourceFPos,
                                 static_cast<qint16>(row.whole("SOURCE_FPOS", 0, kInt16Max)));
        object.setObjectProperty(i, pcVisible, row.boolean("VISIBLE"));
        object.setObjectProperty(i, pcDestFType, row.text("DEST_FTYPE"));
    }
}

void readSources(platform::Connection &cnn, cIObject &object, qint64 objectId)
{
    const QString owner = objectOwner(object.ObjectName());
    const QList<QSqlRecord> rows =
        inOrder(readRows(cnn, "osource", "OBJECT_ID", objectId), "osource", "SOURCE_POS",
                kInt16Max, owner, numbered(owner, QStringLiteral("источник")));
    if (rows.size() > kInt16Max)
        throw AppError(Error::Overflow);
    object.setCount(static_cast<qint16>(rows.size()));
    qint16 j = 0;
    for (const QSqlRecord &record : rows) {
        ++j;
        const QString source = owner + QStringLiteral(", источник %1").arg(j);
        const StoredRow row(record, "osource", source);
        object.setTableProperty(j, pcSourceType, 0,
                                static_cast<int>(row.oneOf("SOURCE_TYPE", {stDbf, stSqlServer})));
        object.setTableProperty(j, pcSourcePath, 0, row.text("SOURCE_PATH"));
        object.setTableProperty(j, pcSourceItem, 0, row.text("SOURCE_ITEM"));
        object.setTableProperty(j, pcSourceDescr, 0, row.text("SOURCE_DESCR"));
        object.setTableProperty(j, pcFileName, 0, row.text("FILENAME"));
        object.setTableProperty(j, pcSourceAlias, 0, row.text("SOURCE_ALIAS"));

        const QList<QSqlRecord> columns =
            inOrder(readRows(cnn, "sfields", "SOURCE_ID", row.whole<qint64>("SOURCE_ID")),
                    "sfields", "SF_POS", kInt16Max, source, numbered(source, QStringLiteral("строка")));
        object.setTableProperty(j, pcFieldCount, 0, static_cast<qint32>(columns.size()));
        qint16 k = 0;
        for (const QSqlRecord &column : columns) {
            ++k;
            const StoredRow field(column, "sfields", source + QStringLiteral(", строка %1").arg(k));
            object.setTableProperty(j, pcFieldName, k, field.text("SF_NAME"));
        }
    }
}

void readJoins(platform::Connection &cnn, cIObject &object, qint64 objectId)
{
    const QString owner = objectOwner(object.ObjectName());
    const QList<QSqlRecord> rows =
        inOrder(readRows(cnn, "srelation", "OBJECT_ID", objectId), "srelation", "SREL_POS",
                kInt32Max, owner, numbered(owner, QStringLiteral("объединение")),
                Order::Ordering);
    object.setRelatCount(0);
    int r = 0;
    for (const QSqlRecord &record : rows) {
        const StoredRow row(record, "srelation",
                            owner + QStringLiteral(", объединение %1").arg(++r));
        // A join that AddRelation refuses (the same ordered pair twice) is dropped.
        object.AddRelation(row.text("SREL_NAME"), row.whole<qint16>("SREL_LTABLE"),
                           row.whole<qint16>("SREL_RTABLE"), row.whole<qint16>("SREL_LFIELD"),
                           row.whole<qint16>("SREL_RFIELD"),
                           static_cast<quint8>(row.whole("SREL_TYPE", 0, 255)));
    }
}

std::shared_ptr<cIObject> readObject(platform::Connection &cnn, const QSqlRecord &record,
                                     int position)
{
    StoredRow row(record, "sobject", QStringLiteral("объект № %1").arg(position));
    auto object = std::make_shared<cIObject>();
    // What AddObject gives a new object, then the stored columns.
    object->setObjectName(row.text("OBJECT_NAME"));
    row.setOwner(objectOwner(object->ObjectName()));
    object->setStatus(0);
    object->setCPriority(row.whole<qint16>("C_PRIORITY"));
    object->setLocation(row.text("LOCATION"));
    object->setDestProperty(pcDestName, row.text("DEST_ITEM"));
    object->setDestProperty(
        pcDestLink, static_cast<qint32>(row.whole("DEST_LINK", std::numeric_limits<qint32>::min(),
                                                  std::numeric_limits<qint32>::max(), 0)));
    object->setDestProperty(pcDestCode, row.text("DEST_CODE"));
    object->setSQL(row.text("SQL"));
    object->setDescription(row.text("OBJECT_DESCR"));
    object->setDestProperty(pcDestGroup, row.text("OBJECT_GROUP"));
    object->setInDiagramma(row.boolean("IN_DIAGR"));
    object->setLeft(row.real("LEFT_K"));
    object->setTop(row.real("TOP_K"));
    object->setCMode(static_cast<quint8>(row.oneOf("C_MODE", {0, 1, 2})));
    object->setOptionsStr(row.text("OPTIONS"));

    const qint64 objectId = row.whole<qint64>("OBJECT_ID");
    readFields(cnn, *object, objectId);
    readSources(cnn, *object, objectId);
    readJoins(cnn, *object, objectId);
    return object;
}

// "объект 'name'" for a sobject row whose name can be read, else "объект № k".
QString objectRowOwner(const QSqlRecord &record, int k)
{
    const QVariant name = record.value(QStringLiteral("OBJECT_NAME"));
    if (name.isNull() || name.toString().size() > shemafile::textLimit(QStringLiteral("sobject"),
                                                                     QStringLiteral("OBJECT_NAME")))
        return QStringLiteral("объект № %1").arg(k);
    return objectOwner(name.toString());
}

Objects readObjects(platform::Connection &cnn, qint32 id, const QString &schemaOwner)
{
    const QList<QSqlRecord> stored = readRows(cnn, "sobject", "SHEMA_ID", id);
    const QList<QSqlRecord> rows =
        inOrder(stored, "sobject", "OBJECT_POS", kInt16Max, schemaOwner,
                [&](int k) { return objectRowOwner(stored[k - 1], k); });
    if (rows.size() > 32767)
        throw AppError(Error::Overflow);
    MainFormPort &form = objMainForm();
    form.ShowStatusProgress(QStringLiteral("Загрузка схемы"), static_cast<qint16>(rows.size()));
    Objects objects;
    try {
        for (const QSqlRecord &row : rows) {
            objects.push_back(readObject(cnn, row, static_cast<int>(objects.size()) + 1));
            form.setProgressValue(form.progressValue() + 1);
        }
    } catch (...) {
        form.HideStatusProgress();
        throw;
    }
    form.HideStatusProgress();
    return objects;
}

void takeObjects(const Objects &objects)
{
    SchemaState &s = state::schema();
    ObjectListModel &list = s.objectList();
    ClearObjects(list);
    for (const auto &object : objects) {
        const qint16 before = s.nIObjectCount;
        AddObject(object->ObjectName(), list, object->CPriority(), object->Location());
        if (s.nIObjectCount != before + 1)
            return;  // AddObject has shown its message
        s.IObjects[s.nIObjectCount] = object;
    }
    // The object described is the one whose row is highlighted, not an
    // "External" object loaded after it.
    if (const qint16 highlighted = list.selectedObject())
        s.nCurIObject = highlighted;
}

// --- diagram ---

std::vector<DiagrRelation> readDiagram(platform::Connection &cnn, qint32 id,
                                       const QString &schemaOwner)
{
    const QList<QSqlRecord> rows =
        inOrder(readRows(cnn, "diagr", "SHEMA_ID", id), "diagr", "DGR_POS", kInt32Max,
                schemaOwner, [](int k) { return QStringLiteral("связь %1").arg(k); },
                Order::Ordering);
    std::vector<DiagrRelation> relations;
    for (const QSqlRecord &record : rows) {
        const StoredRow row(record, "diagr",
                            QStringLiteral("связь %1").arg(relations.size() + 1));
        DiagrRelation relation;
        relation.DGR_LOBJECT = row.whole<qint16>("DGR_LOBJECT");
        relation.DGR_ROBJECT = row.whole<qint16>("DGR_ROBJECT");
        relation.DGR_RTYPE = row.whole<qint16>("DGR_RTYPE");
        relation.DGR_FK = row.whole<qint16>("DGR_FK");
        relation.DGR_PK = row.whole<qint16>("DGR_PK");
        relations.push_back(relation);
    }
    return relations;
}

// Refuses the first relation whose ends name no object or field of objects.
void checkDiagram(const std::vector<DiagrRelation> &relations, const Objects &objects)
{
    qint16 r = 0;
    for (const DiagrRelation &relation : relations) {
        ++r;
        // Stored as added without a right object: kept, and blocked by the check.
        if (relation.DGR_ROBJECT == 0 && relation.DGR_RTYPE == kNoRightObjectType)
            continue;
        QString column;
        const QString problem = DiagrRelationProblem(
            relation, static_cast<qint16>(objects.size()),
            [&](qint16 i) -> const cIObject & { return *objects[size_t(i) - 1]; }, &column);
        if (!problem.isEmpty())
            throw RefusedSchema(damagedText(QStringLiteral("diagr"),
                                           QStringLiteral("связь %1").arg(r), column, problem));
    }
}

Objects loadedObjects()
{
    const SchemaState &s = state::schema();
    Objects objects;
    for (qint16 i = 1; i <= s.nIObjectCount; ++i)
        objects.push_back(s.IObjects.at(size_t(i)));
    return objects;
}

void takeDiagram(const std::vector<DiagrRelation> &relations)
{
    SchemaState &s = state::schema();
    s.DiagrRelations.assign(1, DiagrRelation());
    s.nDiagrRelCount = 0;
    for (const DiagrRelation &relation : relations) {
        qint16 type = relation.DGR_RTYPE;
        AddDiagrRelation(relation.DGR_LOBJECT, relation.DGR_ROBJECT, relation.DGR_FK, type,
                         relation.DGR_PK);
    }
}

// Runs one reading step under its routine's trap; false after a failure.
template <typename Read>
bool trapped(const char *routine, Read read)
{
    try {
        read();
        return true;
    } catch (const RefusedSchema &refused) {
        MsgBox(refused.text, PromptButtons::Ok, PromptIcon::Critical,
               QStringLiteral("Открытие схемы"));
    } catch (const std::exception &error) {
        MsgBox(QStringLiteral("Erorr in ") + QLatin1String(routine) +
               QStringLiteral("() function: ") + errorText(error));
    }
    return false;
}

}  // namespace

QString DiagrRelationProblem(const DiagrRelation &relation, qint16 objectCount,
                             const std::function<const cIObject &(qint16)> &object,
                             QString *column)
{
    auto fault = [&](const char *name, const QString &problem) {
        if (column)
            *column = QLatin1String(name);
        return problem;
    };
    auto missingObject = [&](qint16 index) {
        return QStringLiteral("объекта %1 нет в схеме (объектов: %2)").arg(index).arg(objectCount);
    };
    if (relation.DGR_LOBJECT < 1 || relation.DGR_LOBJECT > objectCount)
        return fault("DGR_LOBJECT", missingObject(relation.DGR_LOBJECT));
    if (relation.DGR_ROBJECT < 1 || relation.DGR_ROBJECT > objectCount)
        return fault("DGR_ROBJECT", missingObject(relation.DGR_ROBJECT));
    auto missingField = [](const cIObject &obj, qint16 field) {
        return QStringLiteral("у объекта '%1' нет поля приемника %2 (полей: %3)")
            .arg(obj.ObjectName())
            .arg(field)
            .arg(obj.PropertyCount());
    };
    const cIObject &left = object(relation.DGR_LOBJECT);
    if (relation.DGR_FK < 0 || relation.DGR_FK > left.PropertyCount())
        return fault("DGR_FK", missingField(left, relation.DGR_FK));
    // The key of an "External" object is a field number of the destination's own.
    const cIObject &right = object(relation.DGR_ROBJECT);
    if (relation.DGR_PK < 0 ||
        (right.Location() == kLocationLocal && relation.DGR_PK > right.PropertyCount()))
        return fault("DGR_PK", missingField(right, relation.DGR_PK));
    return QString();
}

bool LoadShemaAtrib(qint32 nShemaId)
{
    return trapped("LoadShemaAtrib", [&] { takeHeader(readHeader(shemaConnection(), nShemaId)); });
}

bool LoadShemaObjects(qint32 nShemaId)
{
    return trapped("LoadShemaObjects",
                   [&] {
                       checkOwnerKeys(shemaConnection());
                       takeObjects(readObjects(shemaConnection(), nShemaId, codeOwner(nShemaId)));
                   });
}

bool LoadDiagramm(qint32 nShemaId)
{
    return trapped("LoadDiagramm", [&] {
        checkOwnerKeys(shemaConnection());
        const std::vector<DiagrRelation> relations =
            readDiagram(shemaConnection(), nShemaId, codeOwner(nShemaId));
        checkDiagram(relations, loadedObjects());
        takeDiagram(relations);
    });
}

namespace {

// The destination a connection made from the settings reaches: server,
// database and login (names compared without regard to case).
struct DestinationIdentity {
    QString server;
    QString database;
    bool winAuth = false;
    QString user;

    bool operator==(const DestinationIdentity &other) const
    {
        return server.compare(other.server, Qt::CaseInsensitive) == 0
            && database.compare(other.database, Qt::CaseInsensitive) == 0
            && winAuth == other.winAuth
            && (winAuth || user.compare(other.user, Qt::CaseInsensitive) == 0);
    }
};

DestinationIdentity destinationOf(const ConnectionState &c)
{
    return {c.strDestServer.trimmed(), c.strDestDatabase.trimmed(), c.bDestWinAuth,
            c.strDestUser.trimmed()};
}

}  // namespace

bool LoadSchemaById(qint32 nShemaId)
{
    Header header;
    Objects objects;
    std::vector<DiagrRelation> relations;
    const bool read =
        trapped("LoadShemaAtrib",
                [&] {
                    // Rows of no owner make any schema of the file incomplete.
                    checkOwnerKeys(shemaConnection());
                    header = readHeader(shemaConnection(), nShemaId);
                }) &&
        trapped("LoadShemaObjects",
                [&] { objects = readObjects(shemaConnection(), nShemaId, schemaOwner(header)); }) &&
        trapped("LoadDiagramm", [&] {
            relations = readDiagram(shemaConnection(), nShemaId, schemaOwner(header));
            checkDiagram(relations, objects);
        });
    if (!read)
        return false;
    // What is stored now, so that a save notices another program's save.
    QByteArray digest;
    try {
        digest = shemafile::storedDigest(shemaConnection(), nShemaId);
    } catch (const std::exception &) {
    }
    ConnectionState &c = state::connections();
    const DestinationIdentity before = destinationOf(c);
    takeHeader(header);
    takeObjects(objects);
    takeDiagram(relations);
    state::schema().storedShemaDigest = digest;
    // An open connection to another destination than the loaded schema's is
    // closed, so that nothing of this schema is written there.
    if (c.bDestConnected && !(destinationOf(c) == before)) {
        if (c.cnnDest)
            c.cnnDest->close();
        c.cnnDest.reset();
        c.bDestConnected = false;
    }
    return true;
}

void FillShemaList(SchemaListPort &list)
{
    try {
        list.Clear();
        platform::Connection &cnn = shemaConnection();
        QString &sql = state::schema().strSQL;
        sql = QStringLiteral("SELECT * FROM shema ORDER BY SHEMA_NAME COLLATE ") +
              shemafile::kCollation + QStringLiteral(", SHEMA_ID");
        auto rs = cnn.openRecordset(sql);
        // A schema whose identifier the program cannot hold is left out, and
        // said so where the operator chooses (the main window's list follows).
        QStringList refused;
        for (; !rs->eof(); rs->moveNext()) {
            const QString name = rs->value(QStringLiteral("SHEMA_NAME")).toString();
            try {
                list.AddItem(name, shemafile::shemaIdOf(rs->value(QStringLiteral("SHEMA_ID")), name));
            } catch (const AppError &error) {
                refused << error.description();
            }
        }
        if (!refused.isEmpty() && &list != &mainSchemaList())
            throw AppError(Error::Provider, QStringLiteral("ShemaFile"),
                           refused.join(QLatin1Char('\n')));
    } catch (const std::exception &error) {
        MsgBox(QStringLiteral("Сбой при попытке загрузить список схем в элемент управления. \n") +
                   errorText(error),
               PromptButtons::Ok, PromptIcon::Critical, QStringLiteral("Открытие схемы"));
    }
}

QString SchemaDialogFolder()
{
    const QString file = state::schema().strShemaFile;
    if (!file.isEmpty())
        return QFileInfo(file).absolutePath();
    return platform::demoFolder();
}

namespace {

// Steps 2 to 11 of the open command.
bool openAndLoad(CommonDialogPort &dlg)
{
    SchemaState &s = state::schema();
    ConnectionState &c = state::connections();
    MainFormPort &form = objMainForm();
    const auto previousConnection = c.cnnShema;
    bool taken = false;
    try {
        dlg.setFileName(QString());
        dlg.setFilter(QStringLiteral("Файл MDB|*.mdb"));
        dlg.setInitDir(SchemaDialogFolder());
        dlg.ShowOpen();
        form.doEvents();
        const QString path = dlg.fileName();
        if (path.isEmpty())
            return false;

        // A Jet file written on Windows is read into memory and never written:
        // strShemaFile stays empty, so that Save asks for a file of ours.
        const bool jet = shemafile::fileKind(path) == shemafile::FileKind::Jet;
        std::shared_ptr<platform::Connection> cnn;
        if (jet) {
            try {
                cnn = jetimport::importFile(path);
            } catch (const AppError &error) {
                MsgBox(error.description(), PromptButtons::Ok, PromptIcon::Critical,
                       QStringLiteral("Открытие схемы"));
            }
        }
        if (jet ? !cnn : !OpenShemaMDB(path, cnn)) {
            MsgBox(QStringLiteral("Сбой при открытии файла: ") + path);
            return false;
        }
        // The chooser lists and deletes schemas of the new file on cnnShema;
        // without a loaded schema cnnShema goes back to the file of strShemaFile.
        c.cnnShema = cnn;
        const qint32 id = shemaChooser().chooseSchema();
        if (id == 0 || !LoadSchemaById(id)) {
            c.cnnShema = previousConnection;
            return false;
        }
        taken = true;

        s.strShemaFile = jet ? QString() : path;
        s.bShemaChanged = false;
        form.setCaption(shemafile::captionFor(path));
        FillShemaList(mainSchemaList());
        form.setSchemaListText(s.strShemaName);

        if (!c.bDestConnected &&
            MsgBox(QStringLiteral("Соединение с сервером не установлено. Попытаться установить "
                                  "соединение по текущим настройкам схемы"),
                   PromptButtons::YesNo, PromptIcon::Question,
                   QStringLiteral("Проверка соединения")) == PromptAnswer::Yes)
            c.bDestConnected = shemaLoadHooks().ConnectDest();

        shemaLoadHooks().ShowShemaInfo();
        form.DrawInfo();
        form.DrawMenu(s.nIObjectCount < 1 ? 2 : 6);
        form.SortByProirity();
        if (jet)
            MsgBox(QStringLiteral("Схема прочитана из файла Jet (MDB). Чтобы сохранить изменения, "
                                  "сохраните её командой «Сохранить схему в...»."),
                   PromptButtons::Ok, PromptIcon::Information, QStringLiteral("Открытие схемы"));
        return true;
    } catch (const std::exception &error) {
        MsgBox(QStringLiteral("Erorr in LoadShema() function: ") + errorText(error));
        if (!taken)
            c.cnnShema = previousConnection;
        return taken;
    }
}

}  // namespace

bool LoadShema(CommonDialogPort &dlg)
{
    const bool loaded = openAndLoad(dlg);
    // The engine's commands serve the schema in memory, loaded now or before;
    // they are prepared once per program run.
    const SchemaState &s = state::schema();
    if (s.strShemaName != kNoSchemaName && s.nDestType >= 1 &&
        static_cast<size_t>(s.nDestType) < s.DestTypes.size() &&
        s.DestTypes[s.nDestType].name == kDestTypeTelnira)
        shemaLoadHooks().PrepareConvertOnce();
    return loaded;
}
