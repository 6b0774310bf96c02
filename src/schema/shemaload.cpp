// The open command and the reading routines. Each part of a schema (header,
// objects, diagram) is read into a value of its own first; "take" puts a part
// that was read whole into the program-wide state. A Null in the file reads
// as empty text or 0.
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
#include "schema/objectlistport.h"
#include "schema/objects.h"
#include "schema/shemafile.h"
#include "schema/shemaports.h"
#include "schema/shemasave.h"
#include "schema/shemasettings.h"

#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <limits>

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
class RefusedShema : public std::runtime_error {
public:
    explicit RefusedShema(const QString &message)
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

// Every row of a statement on cnn, with the statement kept in strSQL.
QList<QSqlRecord> readRows(platform::Connection &cnn, const QString &sql, qint64 id)
{
    state::schema().strSQL = sql;
    QSqlQuery query(cnn.database());
    query.setForwardOnly(true);
    if (!query.prepare(sql))
        throw AppError(Error::Provider, QStringLiteral("QSQLITE"),
                       query.lastError().databaseText());
    query.addBindValue(id);
    if (!query.exec())
        throw AppError(Error::Provider, QStringLiteral("QSQLITE"),
                       query.lastError().databaseText());
    QList<QSqlRecord> rows;
    while (query.next())
        rows << query.record();
    return rows;
}

QString textOf(const QSqlRecord &row, const char *column)
{
    const QVariant value = row.value(QLatin1String(column));
    return value.isNull() ? QString(QLatin1String("")) : value.toString();
}

// A whole number of a column, checked against the range of its member.
template <typename T = qint64>
T numberOf(const QSqlRecord &row, const char *column)
{
    const QVariant value = row.value(QLatin1String(column));
    if (value.isNull())
        return 0;
    bool ok = false;
    const qint64 number = value.toLongLong(&ok);
    if (!ok)
        throw platform::AppError(platform::Error::TypeMismatch);
    if (number < std::numeric_limits<T>::min() || number > std::numeric_limits<T>::max())
        throw platform::AppError(platform::Error::Overflow);
    return static_cast<T>(number);
}

qint16 int16Of(const QSqlRecord &row, const char *column)
{
    return numberOf<qint16>(row, column);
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

Header readHeader(platform::Connection &cnn, qint32 id)
{
    const QList<QSqlRecord> rows =
        readRows(cnn, QStringLiteral("SELECT * FROM shema WHERE SHEMA_ID = ?"), id);
    if (rows.isEmpty())
        throw AppError(Error::Provider, QStringLiteral("QSQLITE"),
                       QStringLiteral("Схема не найдена в файле (код ") + QString::number(id) +
                           QLatin1Char(')'));
    const QSqlRecord &row = rows.first();
    Header header;
    header.id = id;
    header.destType = int16Of(row, "DEST_TYPE");
    const QString location = textOf(row, "LOCATION");
    header.name = textOf(row, "SHEMA_NAME");
    const QString batch = textOf(row, "SHEMA_BATCH");

    const auto &types = state::schema().DestTypes;
    if (header.destType < 1 || static_cast<size_t>(header.destType) >= types.size())
        throw RefusedShema(QStringLiteral("Схема '") + header.name +
                           QStringLiteral("' не может быть загружена: неизвестный тип приемника (") +
                           QString::number(header.destType) + QLatin1Char(')'));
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

void readFields(platform::Connection &cnn, cIObject &object, qint64 objectId)
{
    const QList<QSqlRecord> rows = readRows(
        cnn, QStringLiteral("SELECT * FROM ofields WHERE OBJECT_ID = ? ORDER BY DEST_FPOS"),
        objectId);
    object.setPropertyCount(static_cast<qint16>(rows.size()));
    qint16 i = 0;
    for (const QSqlRecord &row : rows) {
        ++i;
        object.setObjectProperty(i, pcDestFName, textOf(row, "DEST_FNAME"));
        object.setObjectProperty(i, pcSourceTName, textOf(row, "SOURCE_TNAME"));
        object.setObjectProperty(i, pcSourceFName, textOf(row, "SOURCE_FNAME"));
        object.setObjectProperty(i, pcPriznak, static_cast<int>(numberOf<quint8>(row, "PRIZNAK")));
        object.setObjectProperty(i, pcCode, textOf(row, "CODE"));
        object.setObjectProperty(i, pcLink, numberOf<qint32>(row, "LINK"));
        object.setObjectProperty(i, pcSourceFPos,
                                 int16Of(row, "SOURCE_FPOS"));
        object.setObjectProperty(i, pcVisible, numberOf(row, "VISIBLE") != 0);
        object.setObjectProperty(i, pcDestFType, textOf(row, "DEST_FTYPE"));
    }
}

void readSources(platform::Connection &cnn, cIObject &object, qint64 objectId)
{
    const QList<QSqlRecord> rows = readRows(
        cnn, QStringLiteral("SELECT * FROM osource WHERE OBJECT_ID = ? ORDER BY SOURCE_POS"),
        objectId);
    object.setCount(static_cast<qint16>(rows.size()));
    qint16 j = 0;
    for (const QSqlRecord &row : rows) {
        ++j;
        object.setTableProperty(j, pcSourceType, 0,
                                static_cast<int>(numberOf<quint8>(row, "SOURCE_TYPE")));
        object.setTableProperty(j, pcSourcePath, 0, textOf(row, "SOURCE_PATH"));
        object.setTableProperty(j, pcSourceItem, 0, textOf(row, "SOURCE_ITEM"));
        object.setTableProperty(j, pcSourceDescr, 0, textOf(row, "SOURCE_DESCR"));
        object.setTableProperty(j, pcFileName, 0, textOf(row, "FILENAME"));
        object.setTableProperty(j, pcSourceAlias, 0, textOf(row, "SOURCE_ALIAS"));

        const QList<QSqlRecord> columns = readRows(
            cnn, QStringLiteral("SELECT * FROM sfields WHERE SOURCE_ID = ? ORDER BY SF_POS"),
            numberOf(row, "SOURCE_ID"));
        object.setTableProperty(j, pcFieldCount, 0, static_cast<qint32>(columns.size()));
        qint16 k = 0;
        for (const QSqlRecord &column : columns)
            object.setTableProperty(j, pcFieldName, ++k, textOf(column, "SF_NAME"));
    }
}

void readJoins(platform::Connection &cnn, cIObject &object, qint64 objectId)
{
    const QList<QSqlRecord> rows = readRows(
        cnn, QStringLiteral("SELECT * FROM srelation WHERE OBJECT_ID = ? ORDER BY SREL_POS, rowid"),
        objectId);
    object.setRelatCount(0);
    for (const QSqlRecord &row : rows) {
        // A join that AddRelation refuses (the same ordered pair twice) is dropped.
        object.AddRelation(textOf(row, "SREL_NAME"),
                           int16Of(row, "SREL_LTABLE"),
                           int16Of(row, "SREL_RTABLE"),
                           int16Of(row, "SREL_LFIELD"),
                           int16Of(row, "SREL_RFIELD"),
                           numberOf<quint8>(row, "SREL_TYPE"));
    }
}

std::shared_ptr<cIObject> readObject(platform::Connection &cnn, const QSqlRecord &row)
{
    auto object = std::make_shared<cIObject>();
    // What AddObject gives a new object, then the stored columns.
    object->setObjectName(textOf(row, "OBJECT_NAME"));
    object->setStatus(0);
    object->setCPriority(int16Of(row, "C_PRIORITY"));
    object->setLocation(textOf(row, "LOCATION"));
    object->setDestProperty(pcDestName, textOf(row, "DEST_ITEM"));
    object->setDestProperty(pcDestLink, numberOf<qint32>(row, "DEST_LINK"));
    object->setDestProperty(pcDestCode, textOf(row, "DEST_CODE"));
    object->setSQL(textOf(row, "SQL"));
    object->setDescription(textOf(row, "OBJECT_DESCR"));
    object->setDestProperty(pcDestGroup, textOf(row, "OBJECT_GROUP"));
    object->setInDiagramma(numberOf(row, "IN_DIAGR") != 0);
    object->setLeft(row.value(QStringLiteral("LEFT_K")).toFloat());
    object->setTop(row.value(QStringLiteral("TOP_K")).toFloat());
    object->setCMode(numberOf<quint8>(row, "C_MODE"));
    object->setOptionsStr(textOf(row, "OPTIONS"));

    const qint64 objectId = numberOf(row, "OBJECT_ID");
    readFields(cnn, *object, objectId);
    readSources(cnn, *object, objectId);
    readJoins(cnn, *object, objectId);
    return object;
}

Objects readObjects(platform::Connection &cnn, qint32 id)
{
    const QList<QSqlRecord> rows = readRows(
        cnn, QStringLiteral("SELECT * FROM sobject WHERE SHEMA_ID = ? ORDER BY OBJECT_POS"), id);
    if (rows.size() > 32767)
        throw AppError(Error::Overflow);
    MainFormPort &form = objMainForm();
    form.ShowStatusProgress(QStringLiteral("Загрузка схемы"), static_cast<qint16>(rows.size()));
    Objects objects;
    try {
        for (const QSqlRecord &row : rows) {
            objects.push_back(readObject(cnn, row));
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
    ObjectListPort &list = objMainForm().objectList();
    ClearObjects(list);
    for (const auto &object : objects) {
        const qint16 before = s.nIObjectCount;
        AddObject(object->ObjectName(), list, object->CPriority(), object->Location());
        if (s.nIObjectCount != before + 1)
            return;  // AddObject has shown its message
        s.IObjects[s.nIObjectCount] = object;
    }
}

// --- diagram ---

std::vector<DiagrRelation> readDiagram(platform::Connection &cnn, qint32 id)
{
    const QList<QSqlRecord> rows = readRows(
        cnn, QStringLiteral("SELECT * FROM diagr WHERE SHEMA_ID = ? ORDER BY DGR_POS, rowid"), id);
    std::vector<DiagrRelation> relations;
    for (const QSqlRecord &row : rows) {
        DiagrRelation relation;
        relation.DGR_LOBJECT = int16Of(row, "DGR_LOBJECT");
        relation.DGR_ROBJECT = int16Of(row, "DGR_ROBJECT");
        relation.DGR_RTYPE = int16Of(row, "DGR_RTYPE");
        relation.DGR_FK = int16Of(row, "DGR_FK");
        relation.DGR_PK = int16Of(row, "DGR_PK");
        relations.push_back(relation);
    }
    return relations;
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
    } catch (const RefusedShema &refused) {
        MsgBox(refused.text, PromptButtons::Ok, PromptIcon::Critical,
               QStringLiteral("Открытие схемы"));
    } catch (const std::exception &error) {
        MsgBox(QStringLiteral("Erorr in ") + QLatin1String(routine) +
               QStringLiteral("() function: ") + errorText(error));
    }
    return false;
}

}  // namespace

bool LoadShemaAtrib(qint32 nShemaId)
{
    return trapped("LoadShemaAtrib", [&] { takeHeader(readHeader(shemaConnection(), nShemaId)); });
}

bool LoadShemaObjects(qint32 nShemaId)
{
    return trapped("LoadShemaObjects",
                   [&] { takeObjects(readObjects(shemaConnection(), nShemaId)); });
}

bool LoadDiagramm(qint32 nShemaId)
{
    return trapped("LoadDiagramm", [&] { takeDiagram(readDiagram(shemaConnection(), nShemaId)); });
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

bool LoadShemaById(qint32 nShemaId)
{
    Header header;
    Objects objects;
    std::vector<DiagrRelation> relations;
    const bool read =
        trapped("LoadShemaAtrib", [&] { header = readHeader(shemaConnection(), nShemaId); }) &&
        trapped("LoadShemaObjects", [&] { objects = readObjects(shemaConnection(), nShemaId); }) &&
        trapped("LoadDiagramm", [&] { relations = readDiagram(shemaConnection(), nShemaId); });
    if (!read)
        return false;
    ConnectionState &c = state::connections();
    const DestinationIdentity before = destinationOf(c);
    takeHeader(header);
    takeObjects(objects);
    takeDiagram(relations);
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

void FillShemaList(ShemaListPort &list)
{
    try {
        list.Clear();
        platform::Connection &cnn = shemaConnection();
        QString &sql = state::schema().strSQL;
        sql = QStringLiteral("SELECT * FROM shema ORDER BY SHEMA_NAME COLLATE ") +
              shemafile::kCollation + QStringLiteral(", SHEMA_ID");
        auto rs = cnn.openRecordset(sql);
        for (; !rs->eof(); rs->moveNext())
            list.AddItem(rs->value(QStringLiteral("SHEMA_NAME")).toString(),
                         rs->value(QStringLiteral("SHEMA_ID")).toInt());
    } catch (const std::exception &error) {
        MsgBox(QStringLiteral("Сбой при попытке загрузить список схем в элемент управления. \n") +
                   errorText(error),
               PromptButtons::Ok, PromptIcon::Critical, QStringLiteral("Открытие схемы"));
    }
}

QString ShemaDialogFolder()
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
        dlg.setInitDir(ShemaDialogFolder());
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
        const qint32 id = shemaChooser().chooseShema();
        if (id == 0 || !LoadShemaById(id)) {
            c.cnnShema = previousConnection;
            return false;
        }
        taken = true;

        s.strShemaFile = jet ? QString() : path;
        s.bShemaChanged = false;
        form.setCaption(shemafile::captionFor(path));
        FillShemaList(mainShemaList());
        form.setShemaListText(s.strShemaName);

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
    if (s.strShemaName != kNoShemaName && s.nDestType >= 1 &&
        static_cast<size_t>(s.nDestType) < s.DestTypes.size() &&
        s.DestTypes[s.nDestType].name == kDestTypeTelnira)
        shemaLoadHooks().PrepareConvertOnce();
    return loaded;
}
