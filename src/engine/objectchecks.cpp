// One Check object runs the stages of one check. Every failure inside a stage,
// whether raised here (the application errors below) or by the source, goes
// through Check::problem, which shows or collects it and says whether the
// check goes on. Stages run in the order 1, 5, 2, 3, 4.
#include "engine/objectchecks.h"

#include "engine/sourcereader.h"
#include "platform/apperror.h"
#include "dbf/dbffolderconnection.h"
#include "platform/errortext.h"
#include "platform/failurepolicy.h"
#include "platform/fieldvalues.h"
#include "platform/prompt.h"
#include "platform/recordset.h"
#include "platform/variantvalue.h"
#include "schema/ciobject.h"
#include "schema/decl.h"
#include "schema/destkind.h"
#include "schema/fieldlookups.h"
#include "schema/objects.h"

#include <QDir>
#include <QSet>
#include <QStringList>
#include <functional>
#include <iterator>
#include <memory>

using platform::AppError;
using platform::MsgBox;
using platform::PromptAnswer;
using platform::PromptButtons;
using platform::PromptIcon;

namespace {

enum class Kind { Diction, FaceMap, Staff, Object };

enum Stage { kSource = 1, kMarks = 2, kName = 3, kKey = 4, kTypes = 5 };

const QString kCheckSource = QStringLiteral("Проверка");

AppError checkError(int n, const QString &description)
{
    return AppError::application(n, kCheckSource, description);
}

// Whether the schema's destination type is "Подсистемы Телнира".
bool destIsTelnira()
{
    const SchemaState &schema = state::schema();
    const int index = schema.nDestType;
    return index >= 0 && static_cast<size_t>(index) < schema.DestTypes.size()
           && schema.DestTypes[static_cast<size_t>(index)].name == kDestTypeTelnira;
}

// Rows of a result: as a DBF stream counted them, else counted to its end.
long countRows(platform::Recordset &rs)
{
    if (rs.recordCount() >= 0)
        return rs.recordCount();
    long n = 0;
    for (; !rs.eof(); rs.moveNext())
        ++n;
    return n;
}

class Check {
public:
    Check(Kind kind, const cIObject &obj, bool bShowMsg, CheckFolders *folders = nullptr)
        : m_kind(kind), m_obj(obj), m_bShowMsg(bShowMsg), m_folders(folders)
    {
    }

    bool run(QString &strMsg)
    {
        const bool typesChecked = step(kSource, [this] { checkJoins(); })
                                  && step(kSource, [this] { openSource(); })
                                  && step(kTypes, [this] { checkTypes(); });
        // The source's rows are let go before the next statement.
        m_rows.reset();
        if (typesChecked && step(kMarks, [this] { checkColumns(); })
            && step(kMarks, [this] { checkMarks(); }) && step(kName, [this] { checkName(); }))
            step(kKey, [this] { checkKey(); });
        if (m_assignMsg)
            strMsg = m_text;
        return m_result;
    }

    // True when a collected problem forbids running the object.
    bool blocking() const { return m_blocking; }

private:
    // Runs one stage; gives false when the check ends there.
    bool step(int stage, const std::function<void()> &body)
    {
        bool goOn = true;
        const bool passed = platform::attemptStep(body, [&](const std::exception &error) {
            goOn = problem(stage, platform::errorText(error));
        });
        return passed || goOn;
    }

    QString heading(int stage) const
    {
        switch (stage) {
        case kSource: return checktext::kSourceHeading;
        case kMarks: return checktext::kMarksHeading;
        case kName: return checktext::kNameHeading;
        case kKey:
            return m_kind == Kind::Diction ? checktext::kKeyWarningHeading
                                           : checktext::kKeyErrorHeading;
        default: return checktext::kTypesHeading;
        }
    }

    // Shows or collects a problem of the stage; gives true when the check goes on.
    bool problem(int stage, const QString &description)
    {
        const bool warning = stage == kName || stage == kKey;
        const QString title = heading(stage);
        if (m_bShowMsg) {
            const PromptAnswer answer =
                MsgBox(title + QStringLiteral("\n") + description + QStringLiteral("\nПродолжить"),
                       PromptButtons::YesNo,
                       warning ? PromptIcon::Exclamation : PromptIcon::Critical,
                       QStringLiteral("Проверка"));
            if (answer != PromptAnswer::Yes) {
                m_result = false;
                m_assignMsg = false;
                return false;
            }
            if (!warning)
                m_result = true;
            return warning;
        }
        m_result = false;
        m_text += title + description + QStringLiteral("\r\n");
        // A key that is not unique is a warning of a dictionary only.
        if (!warning || (stage == kKey && m_kind != Kind::Diction))
            m_blocking = true;
        return warning;
    }

    // Source statements are only read: each is checked once, where it is
    // opened, by the guard of its source, and a server's rows are read in a
    // transaction that changes nothing. A DBF folder's rows are streamed, not
    // held in memory.
    std::unique_ptr<platform::Recordset> open(const QString &sql)
    {
        state::schema().strSQL = sql;
        if (m_folder)
            return m_folder->openStream(RequireFoxProQuery(sql, m_obj.ObjectName()));
        return OpenSourceRows(m_server, sql, m_obj.ObjectName());
    }

    // The object's DBF folder: the schema check's shared connection, or one of its own.
    platform::DbfFolderConnection &folder()
    {
        if (m_folders)
            return m_folders->folder(m_obj.TableLocation());
        m_ownFolder = std::make_unique<platform::DbfFolderConnection>(
            m_obj.TableLocation(), platform::DbfFolderConnection::Access::ReadOnly);
        return *m_ownFolder;
    }

    // Stage 1, first: every join joins two of the object's source tables by one
    // of the fields of each (the statement is built from them).
    void checkJoins()
    {
        const qint16 tables = m_obj.Count();
        for (qint16 r = 1; r <= m_obj.RelatCount(); ++r) {
            const RelationRec &join = m_obj.relation(r);
            const QString head = QStringLiteral("Объединение '") + join.SREL_NAME
                                 + QStringLiteral("': ");
            auto checkEnd = [&](const char *tableWord, qint16 table, const char *fieldWord,
                                qint16 field) {
                if (table < 1 || table > tables)
                    throw checkError(14, head + QString::fromUtf8(tableWord)
                                             + QStringLiteral(" %1 не является источником объекта "
                                                              "(источников: %2)")
                                                   .arg(table)
                                                   .arg(tables));
                const int fields = m_obj.TableProperty(table, pcFieldCount).toInt();
                if (field < 1 || field > fields)
                    throw checkError(14, head + QString::fromUtf8(fieldWord)
                                             + QStringLiteral(" %1 не является полем таблицы '%2' "
                                                              "(полей: %3)")
                                                   .arg(field)
                                                   .arg(m_obj.TableProperty(table, pcSourceItem)
                                                            .toString())
                                                   .arg(fields));
            };
            checkEnd("левая таблица", join.SREL_LTABLE, "левое поле", join.SREL_LFIELD);
            checkEnd("правая таблица", join.SREL_RTABLE, "правое поле", join.SREL_RFIELD);
        }
    }

    // Stage 1: the statement the run will read (grouped as the run groups it)
    // runs on the source server or the object's DBF folder.
    void openSource()
    {
        if (m_obj.SQL().trimmed().isEmpty())
            throw checkError(10, QStringLiteral("Нет SQL предложения"));
        const QString sql = SourceStatement(m_obj, true);
        if (m_obj.TableProperty(1, pcSourceType).toInt() == stSqlServer) {
            ConnectionState &cnn = state::connections();
            if (!cnn.bSrcConnected) {
                cnn.bSrcConnected = ConnectSqlServer(cnn.strSrcServer, cnn.strSrcDatabase,
                                                     cnn.bSrcWinAuth, cnn.cnnSource,
                                                     cnn.strSrcUser, cnn.strSrcPassword);
                if (!cnn.bSrcConnected)
                    MsgBox(QStringLiteral("Соединение с сервером-источником не установлено"),
                           PromptButtons::Ok, PromptIcon::Critical,
                           QStringLiteral("Ворсент 1.06"));
            }
            if (!cnn.cnnSource || !cnn.cnnSource->isOpen())
                throw platform::AppError(platform::Error::ConnectionClosed,
                                         QStringLiteral("Connection"));
            m_server = cnn.cnnSource;
            m_rows = open(sql);
        } else {
            const platform::FoxTranslation query = RequireFoxProQuery(sql, m_obj.ObjectName());
            m_folder = &folder();
            state::schema().strSQL = sql;
            m_rows = m_folder->openStream(query);
        }
        m_columnCount = m_rows->fieldCount();
        m_rowCount = countRows(*m_rows);
    }

    // Every mapped field takes a column the statement gives.
    void checkColumns()
    {
        for (qint16 i = 1; i <= m_obj.PropertyCount(); ++i) {
            const int position = m_obj.ObjectProperty(i, pcSourceFPos).toInt();
            if (position > m_columnCount)
                throw checkError(15, QStringLiteral("Поле приемника '")
                                         + m_obj.ObjectProperty(i, pcDestFName).toString()
                                         + QStringLiteral("' берется из столбца %1 SQL "
                                                          "предложения, а столбцов в нем %2")
                                               .arg(position)
                                               .arg(m_columnCount));
        }
    }

    // Stage 5: each column's type against the type name of the field mapped to it.
    void checkTypes()
    {
        platform::Recordset &rs = *m_rows;
        for (int i = 0; i < rs.fieldCount(); ++i) {
            const qint16 position = qint16(i + 1);
            const qint16 index = PropIndexBySourcePos(m_obj, position);
            // Field 0 is the blank element: a column no field takes passes.
            const QVariant typeName = m_obj.ObjectProperty(index, pcDestFType);
            if (!TestType(platform::Field{rs.fieldName(i), rs.fieldType(i), QVariant()},
                          typeName))
                throw AppError::application(25, QStringLiteral("TestType()"),
                                            QStringLiteral("Не соответствие типов полей "
                                                           "приемника и источника"));
        }
        rs.close();
        m_rows.reset();
    }

    // Stage 2: the marks the destination kind needs.
    void checkMarks()
    {
        if (!destIsTelnira())
            return;
        if (m_kind == Kind::Diction && SourcePosByRole(m_obj, prCode) <= 0)
            throw checkError(11, QStringLiteral("Не указан первичный ключ [CODE]."));
        // A field marked PK and FK (mark 4) is both keys.
        if (m_kind == Kind::FaceMap && SourcePosByRole(m_obj, prPK) <= 0
            && SourcePosByRole(m_obj, prFK) <= 0 && SourcePosByRole(m_obj, prPKFK) <= 0)
            throw checkError(11, QStringLiteral("Должен быть указан PK и (или) FK."));
    }

    // Stage 3: the NAME mark of a dictionary.
    void checkName()
    {
        if (m_kind == Kind::Diction && destIsTelnira() && SourcePosByRole(m_obj, prName) <= 0)
            throw checkError(12, QStringLiteral("Не указано поле [NAME]."));
    }

    // A key column as the generated statement names it.
    QString keyField(qint16 index) const
    {
        return index == 0 ? QString() : SourceColumnRefOf(m_obj, index);
    }

    QString keyList() const
    {
        QStringList keys;
        if (m_kind == Kind::Diction) {
            keys.append(keyField(PropIndexByRole(m_obj, prCode)));
        } else if (m_kind == Kind::Object) {
            qint16 first = PropIndexByRole(m_obj, prCode);
            if (first == 0)
                first = PropIndexByRole(m_obj, prPK);
            keys.append(keyField(first));
        }
        for (qint16 i = PropIndexByRole(m_obj, prPK); i != 0;
             i = PropIndexByRoleAfter(m_obj, prPK, i))
            keys.append(keyField(i));
        if (m_kind == Kind::FaceMap)
            for (qint16 i = PropIndexByRole(m_obj, prPKFK); i != 0;
                 i = PropIndexByRoleAfter(m_obj, prPKFK, i))
                keys.append(keyField(i));
        return keys.join(QLatin1Char(','));
    }

    bool keyTestWanted() const
    {
        if (m_kind == Kind::Staff || !m_obj.Options(1) || !m_obj.Options(3))
            return false;
        const QString sql = m_obj.SQL();
        if (sql.contains(QStringLiteral("GROUP")))
            return false;
        return m_kind != Kind::Diction
               || (!sql.contains(QStringLiteral("Recno")) && !sql.contains(QStringLiteral("UNION")));
    }

    // Stage 4: grouping the source by its key must keep every row.
    void checkKey()
    {
        if (!keyTestWanted())
            return;
        const QString sql = m_obj.SQL();
        const int from = sql.indexOf(QStringLiteral(" FROM "));
        if (from < 0)
            throw platform::AppError(platform::Error::InvalidArgument);
        const QString keys = keyList();
        const QString statement = QStringLiteral("SELECT ") + keys + sql.mid(from)
                                  + QStringLiteral(" GROUP BY ") + keys;
        std::unique_ptr<platform::Recordset> rs = open(statement);
        const long grouped = countRows(*rs);
        rs->close();
        if (grouped != m_rowCount)
            throw checkError(13, QStringLiteral("Первичный ключ не уникален."));
    }

    const Kind m_kind;
    const cIObject &m_obj;
    const bool m_bShowMsg;
    bool m_result = true;
    bool m_assignMsg = true;
    bool m_blocking = false;
    QString m_text;
    CheckFolders *const m_folders;
    // The source: the object's DBF folder connection, or the source server's.
    std::unique_ptr<platform::DbfFolderConnection> m_ownFolder;
    platform::DbfFolderConnection *m_folder = nullptr;
    std::shared_ptr<platform::Connection> m_server;
    std::unique_ptr<platform::Recordset> m_rows;
    long m_rowCount = 0;
    int m_columnCount = 0;
};

}  // namespace

bool TestDiction(const cIObject &obj, bool bShowMsg, QString &strMsg)
{
    return Check(Kind::Diction, obj, bShowMsg).run(strMsg);
}

bool TestFaceMap(const cIObject &obj, bool bShowMsg, QString &strMsg)
{
    return Check(Kind::FaceMap, obj, bShowMsg).run(strMsg);
}

bool TestStaff(const cIObject &obj, bool bShowMsg, QString &strMsg)
{
    return Check(Kind::Staff, obj, bShowMsg).run(strMsg);
}

bool TestObject(const cIObject &obj, bool bShowMsg, QString &strMsg)
{
    return Check(Kind::Object, obj, bShowMsg).run(strMsg);
}

namespace {

Kind kindOf(const cIObject &obj)
{
    const DestKind kind = destKind(obj);
    if (isDictionaryKind(kind))
        return Kind::Diction;
    if (kind == DestKind::FaceMap)
        return Kind::FaceMap;
    if (kind == DestKind::Staff)
        return Kind::Staff;
    return Kind::Object;
}

}  // namespace

bool TestByDestKind(const cIObject &obj, bool bShowMsg, QString &strMsg)
{
    return Check(kindOf(obj), obj, bShowMsg).run(strMsg);
}

CheckOutcome CheckByDestKind(const cIObject &obj, QString &strMsg, CheckFolders *folders)
{
    Check check(kindOf(obj), obj, false, folders);
    if (check.run(strMsg))
        return CheckOutcome::Passed;
    return check.blocking() ? CheckOutcome::Blocking : CheckOutcome::Warning;
}

namespace {

QString folderKey(const QString &path)
{
    return QDir::cleanPath(QDir(path).absolutePath());
}

}  // namespace

platform::DbfFolderConnection &CheckFolders::folder(const QString &path)
{
    std::unique_ptr<platform::DbfFolderConnection> &cnn = m_folders[folderKey(path)];
    if (!cnn)
        cnn = std::make_unique<platform::DbfFolderConnection>(
            path, platform::DbfFolderConnection::Access::ReadOnly);
    return *cnn;
}

void CheckFolders::makeRoomFor(const cIObject &obj)
{
    qint64 held = 0;
    for (const auto &[key, cnn] : m_folders)
        for (const platform::DbfFolderConnection::LoadedTable &table : cnn->loadedTables())
            held += table.fileSize;
    if (held <= m_keptBytes)
        return;
    // The tables obj reads, when its source is a DBF folder; an object whose
    // tables cannot be told keeps nothing (its own check says what is wrong).
    QString ownFolder;
    QSet<QString> wanted;
    try {
        if (obj.Count() >= 1 && obj.TableProperty(1, pcSourceType).toInt() != stSqlServer) {
            ownFolder = folderKey(obj.TableLocation());
            for (qint16 t = 1; t <= obj.Count(); ++t)
                wanted.insert(obj.TableProperty(t, pcSourceItem).toString().toLower());
        }
    } catch (const std::exception &) {
        ownFolder.clear();
    }
    for (auto it = m_folders.begin(); it != m_folders.end();) {
        bool keep = it->first == ownFolder;
        if (keep) {
            try {
                for (const auto &table : it->second->loadedTables())
                    if (!wanted.contains(table.name.toLower()))
                        it->second->unloadTable(table.name);
            } catch (const std::exception &) {
                keep = false;  // the connection is let go whole
            }
        }
        it = keep ? std::next(it) : m_folders.erase(it);
    }
}

qsizetype CheckFolders::loadedTableCount() const
{
    qsizetype count = 0;
    for (const auto &[key, cnn] : m_folders)
        count += cnn->loadedTables().size();
    return count;
}
