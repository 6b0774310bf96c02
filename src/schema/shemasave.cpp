// Save, Save As, the writing steps and the removal of a schema. Every row of
// one table goes through one prepared statement; text is bound as text (an
// empty text stays "", never Null), booleans as -1/0.
#include "schema/shemasave.h"

#include "platform/apperror.h"
#include "platform/busy.h"
#include "platform/connection.h"
#include "platform/errortext.h"
#include "platform/prompt.h"
#include "platform/shortpath.h"
#include "schema/ciobject.h"
#include "schema/decl.h"
#include "schema/mainformport.h"
#include "schema/shemafile.h"
#include "schema/shemaload.h"
#include "schema/shemaports.h"
#include "schema/shemasettings.h"

#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <utility>

using platform::AppError;
using platform::Error;
using platform::errorText;
using platform::MsgBox;
using platform::PromptAnswer;
using platform::PromptButtons;
using platform::PromptIcon;

namespace shemafile {

namespace {

// Empty unless setSaveProbe installs a function; probe() then does nothing. Calls mark fixed
// points of a save, some of them inside the open transaction, so a probe that throws there makes
// the save fail and roll back.
SaveProbe saveProbe;

void probe(SaveStep step, int index = 0)
{
    if (saveProbe)
        saveProbe(step, index);
}

// The engine's reason in the operator's words where it is one he can act on.
AppError sqlError(const QSqlQuery &query)
{
    const QSqlError error = query.lastError();
    const QString text = error.databaseText().isEmpty() ? error.text() : error.databaseText();
    bool numeric = false;
    // SQLite's extended codes keep the primary code in the low byte: 266 (a read error) & 0xFF =
    // 10, 517 (a busy snapshot) & 0xFF = 5. The mask lets one case cover the whole family.
    const int code = error.nativeErrorCode().toInt(&numeric) & 0xFF;  // the primary result code
    QString reason;
    // A code that is not a number becomes -1, which matches no case, so the engine's own text is
    // shown.
    switch (numeric ? code : -1) {
    case 5: case 6:  // SQLITE_BUSY, SQLITE_LOCKED
        reason = QStringLiteral("файл схем занят другой программой, повторите позже");
        break;
    case 8:  // SQLITE_READONLY
        reason = QStringLiteral("файл схем доступен только для чтения");
        break;
    case 10:  // SQLITE_IOERR
        reason = QStringLiteral("ошибка ввода-вывода при записи файла схем");
        break;
    case 11: case 26:  // SQLITE_CORRUPT, SQLITE_NOTADB
        reason = QStringLiteral("файл схем поврежден");
        break;
    case 13:  // SQLITE_FULL
        reason = QStringLiteral("на диске нет места");
        break;
    default:
        reason = text.trimmed();
    }
    return AppError(Error::Provider, QStringLiteral("QSQLITE"), reason);
}

// A file the program may not write is refused before anything is tried.
bool writableOrRefused(const QString &path)
{
    const QFileInfo info(path);
    // A file that does not exist passes here; the caller's attempt to open it then reports the
    // failure.
    if (!info.exists() || info.isWritable())
        return true;
    MsgBox(QStringLiteral("Файл схем доступен только для чтения: ") + path
               + QStringLiteral("\nСохраните схему в другой файл командой \"Сохранить схему в...\"."),
           PromptButtons::Ok, PromptIcon::Critical, QStringLiteral("Сохранение"));
    return false;
}

// Text for a text column: never Null.
QVariant text(const QString &value)
{
    // Qt binds a null QString as SQL NULL, so it is swapped for one that is empty but not null.
    return value.isNull() ? QVariant(QString(QLatin1String(""))) : QVariant(value);
}

QVariant boolean(bool value)
{
    return value ? -1 : 0;
}

// A prepared statement run once per row.
class Statement {
public:
    // A statement that cannot be prepared throws here, so an existing Statement is always ready to
    // run.
    Statement(platform::Connection &cnn, const QString &sql) : m_query(cnn.database())
    {
        if (!m_query.prepare(sql))
            throw sqlError(m_query);
    }
    // Values are bound by position: the list must follow the order of the ? marks in the SQL.
    // Moving a column in an INSERT means moving its value in the matching run() call too.
    void run(const QVariantList &values)
    {
        for (int i = 0; i < values.size(); ++i)
            m_query.bindValue(i, values.at(i));
        if (!m_query.exec())
            throw sqlError(m_query);
    }
    // SQLite keeps this number per connection, not per statement. Read it straight after run(),
    // before another statement inserts a row.
    qint64 lastId() const { return m_query.lastInsertId().toLongLong(); }
    int rowsAffected() const { return m_query.numRowsAffected(); }

private:
    QSqlQuery m_query;
};

void execute(platform::Connection &cnn, const QString &sql, const QVariantList &values = {})
{
    Statement(cnn, sql).run(values);
}

// BEGIN IMMEDIATE ... COMMIT, rolled back when left without a commit.
class Transaction {
public:
    explicit Transaction(platform::Connection &cnn) : m_cnn(cnn)
    {
        // IMMEDIATE takes the write lock at once. A file busy with another writer fails here,
        // before any look-up or question, and no other program can change the rows between the
        // look-up and the commit. If this throws, the destructor does not run, so nothing is
        // rolled back that never began.
        execute(m_cnn, QStringLiteral("BEGIN IMMEDIATE"));
    }
    ~Transaction()
    {
        if (!m_done) {
            // A plain QSqlQuery reports failure by its return value. Statement would throw, and
            // this destructor may already be running because of another exception.
            QSqlQuery rollback(m_cnn.database());
            rollback.exec(QStringLiteral("ROLLBACK"));
        }
    }
    void commit()
    {
        execute(m_cnn, QStringLiteral("COMMIT"));
        // Set only after COMMIT has succeeded: when COMMIT throws, the destructor still rolls
        // back.
        m_done = true;
    }

private:
    // A reference only: the connection must outlive the transaction, because the destructor may
    // still send ROLLBACK through it.
    platform::Connection &m_cnn;
    bool m_done = false;
};

// Deletes the schema's rows, children before parents.
void removeRows(platform::Connection &cnn, qint32 id, bool withHeader)
{
    // Holds one ? mark, so each statement below has exactly one parameter, the SHEMA_ID. The first
    // four find their rows through sobject (sfields through osource as well), so sobject must be
    // emptied after them; otherwise the subquery would find nothing and their rows would stay
    // behind.
    const QString objects = QStringLiteral("SELECT OBJECT_ID FROM sobject WHERE SHEMA_ID = ?");
    const QString statements[] = {
        QStringLiteral("DELETE FROM sfields WHERE SOURCE_ID IN (SELECT SOURCE_ID FROM osource "
                       "WHERE OBJECT_ID IN (") + objects + QStringLiteral("))"),
        QStringLiteral("DELETE FROM osource WHERE OBJECT_ID IN (") + objects + QLatin1Char(')'),
        QStringLiteral("DELETE FROM ofields WHERE OBJECT_ID IN (") + objects + QLatin1Char(')'),
        QStringLiteral("DELETE FROM srelation WHERE OBJECT_ID IN (") + objects + QLatin1Char(')'),
        QStringLiteral("DELETE FROM sobject WHERE SHEMA_ID = ?"),
        QStringLiteral("DELETE FROM diagr WHERE SHEMA_ID = ?"),
        QStringLiteral("DELETE FROM shema WHERE SHEMA_ID = ?"),
    };
    // The header row is the last statement, so 6 stops just before it. Keeping the header keeps
    // the SHEMA_ID, which the save then reuses for the new rows.
    const int count = withHeader ? 7 : 6;
    for (int i = 0; i < count; ++i) {
        state::schema().strSQL = statements[i];
        execute(cnn, statements[i], {id});
    }
}

// Turns a failure into a message and false. Some tables may be emptied by then, so the caller must
// leave without committing and let Transaction restore them.
bool removeSchemaRows(platform::Connection &cnn, qint32 id, bool withHeader)
{
    try {
        removeRows(cnn, id, withHeader);
        return true;
    } catch (const std::exception &error) {
        MsgBox(QStringLiteral("Не удалось удалить схему из файла: ") + errorText(error));
        return false;
    }
}

// A server, database or login name with a comma would split the stored list.
bool settingsCanBeStored()
{
    const ConnectionState &c = state::connections();
    const ServerSettings dest{c.strDestServer, c.strDestDatabase, c.bDestWinAuth,
                              c.strDestUser, c.strDestPassword};
    const ServerSettings source{c.strSrcServer, c.strSrcDatabase, c.bSrcWinAuth,
                                c.strSrcUser, c.strSrcPassword};
    const QString name = nameWithComma(dest, source);
    // nameWithComma answers with a null string when no name has a comma, and otherwise with the
    // name to show.
    if (name.isNull())
        return true;
    MsgBox(QStringLiteral("Имя сервера, базы данных или пользователя не может содержать "
                          "запятую: '") + name + QLatin1Char('\''),
           PromptButtons::Ok, PromptIcon::Critical, QStringLiteral("Сохранение"));
    return false;
}

QString replaceQuestion(const QString &path)
{
    return QStringLiteral("Схема конвертирования '") + state::schema().strShemaName +
           QStringLiteral("' уже сохранена в файле ") + path + QStringLiteral("\nЗаменить?");
}

QString changedQuestion(const QString &path)
{
    return QStringLiteral("Схема конвертирования '") + state::schema().strShemaName +
           QStringLiteral("' в файле ") + path +
           QStringLiteral(" изменена после загрузки: ее сохранила другая программа или другое "
                          "окно.\nЗаменить ее схемой, открытой здесь? (Нет: файл не изменится)");
}

// Writes the loaded schema into the file open on cnn, in one transaction.
// askAlways: Save As asks before replacing a stored schema of the same name;
// Save asks only when that stored schema is not the one loaded, or was saved
// by another program since it was loaded.
bool writeSchema(platform::Connection &cnn, const QString &path, bool askAlways)
{
    SchemaState &s = state::schema();
    // Opened before the look-up because ExistsShema may insert a header row. Each return false
    // below, a declined question included, leaves through the destructor and undoes everything
    // written so far.
    Transaction transaction(cnn);
    qint32 id = 0;
    bool failed = false;
    // Either way id is the number to write under: that of the stored schema, or of the header row
    // ExistsShema has just added. Its result is also true after a failure, so only failed tells
    // the two apart.
    const bool found = ExistsShema(s.strShemaName, cnn, id, &failed);
    // The look-up has shown its failure: one message per failure.
    if (failed)
        return false;
    if (found && id != 0) {
        // The same number in another file is another schema, so both must match. Example for Save:
        // the loaded schema has number 3. If its name is found under 3 in its own file, the
        // replace question is skipped; if the name was changed to one stored under 7, loadedHere
        // is false and the operator is asked.
        const bool loadedHere = id == s.lngShemaId && path == s.strShemaFile;
        if ((askAlways || !loadedHere) &&
            MsgBox(replaceQuestion(path), PromptButtons::YesNo, PromptIcon::Question) !=
                PromptAnswer::Yes)
            return false;
        // Another program (or window) saved this schema since it was loaded
        // here: replacing it undoes that save.
        if (!askAlways && loadedHere && !s.storedShemaDigest.isEmpty()
            && shemafile::storedDigest(cnn, id) != s.storedShemaDigest
            && MsgBox(changedQuestion(path), PromptButtons::YesNo, PromptIcon::Question,
                      QStringLiteral("Сохранение")) != PromptAnswer::Yes)
            return false;
        // The header row stays, so the schema keeps its SHEMA_ID, and SaveShemaAtrib finds a row
        // to update.
        if (!removeSchemaRows(cnn, id, false))
            return false;
        probe(SaveStep::Removed);
    }
    // 0 is what the schema chooser gives for no choice, so a schema stored under 0 could not be
    // picked again.
    if (id == 0) {
        MsgBox(QStringLiteral("Недопустимое значение кода схемы (0)"), PromptButtons::Ok,
               PromptIcon::Critical, QStringLiteral("Сохранение"));
        return false;
    }
    // Stops at the first step that fails. Each step has shown its own message, so none is added
    // here, and the rows of the earlier steps are rolled back.
    if (!SaveShemaAtrib(cnn, id) || !SaveShemaObjects(cnn, id) || !SaveDiagramm(cnn, id))
        return false;
    // Taken while the write lock is still held, so it describes exactly the rows written here.
    // Taken after the commit, it could include another program's save, and the next Save would not
    // notice that change.
    const QByteArray written = shemafile::storedDigest(cnn, id);
    probe(SaveStep::BeforeCommit);
    transaction.commit();
    probe(SaveStep::Committed);
    // Number and digest change only after the commit. If COMMIT throws, they still describe the
    // schema as it was last loaded or saved.
    s.lngShemaId = id;
    s.storedShemaDigest = written;
    return true;
}

// Save As into a file that does not exist: the file is made and written under
// a temporary name beside path and put into place only when the schema is in
// it, so a failed save (a full disk, for one) leaves no file behind. Gives the
// connection to the file at path, or null after a failure it has reported.
std::shared_ptr<platform::Connection> saveIntoNewFile(const QString &path)
{
    // Two messages: first the reason, then the file it concerns.
    auto cannotCreate = [&](const std::exception &error) {
        MsgBox(errorText(error));
        MsgBox(QStringLiteral("Не удалось создать файл: ") + path);
    };
    QString aside;
    try {
        // Ends with the try block, so the busy state is over before the handler shows its
        // messages.
        platform::BusyScope busy;
        aside = createAside(path);
    } catch (const std::exception &error) {
        cannotCreate(error);
        return nullptr;
    }
    bool written = false;
    try {
        // Lives only inside this block, so this connection is released before the file is put into
        // place or removed, also when an exception leaves the block.
        std::shared_ptr<platform::Connection> cnn;
        if (!OpenShemaMDB(aside, cnn)) {
            MsgBox(QStringLiteral("Сбой при открытии файла: ") + path);
        } else {
            objMainForm().doEvents();
            // The rows go into the temporary file, but path is the final name, so a question to
            // the operator names the file he chose.
            written = writeSchema(*cnn, path, true);
        }
    } catch (...) {
        // Removes the temporary file and passes the exception on; SaveShemaAs shows the message.
        removeAside(aside);
        throw;
    }
    if (!written) {
        removeAside(aside);
        return nullptr;
    }
    try {
        // Reached only with a committed schema in the temporary file, so path never holds a
        // half-written one.
        publish(aside, path);
    } catch (const std::exception &error) {
        removeAside(aside);
        cannotCreate(error);
        return nullptr;
    }
    std::shared_ptr<platform::Connection> cnn;
    // Opened afresh under the final name: the caller keeps this connection as cnnShema, and the
    // earlier one belonged to the temporary name.
    if (!OpenShemaMDB(path, cnn)) {
        MsgBox(QStringLiteral("Сбой при открытии файла: ") + path);
        return nullptr;
    }
    return cnn;
}

}  // namespace

// Gives back the previous probe, so a caller can restore it when done; an empty function switches
// probing off.
SaveProbe setSaveProbe(SaveProbe probeFunction)
{
    return std::exchange(saveProbe, std::move(probeFunction));
}

QString captionFor(const QString &path)
{
    return QStringLiteral("Ворсент 1.06 [") + ShortPath(path, 67) + QLatin1Char(']');
}

}  // namespace shemafile

using namespace shemafile;

// Looks the name up and, when it is not there, adds a header row for it. True with id set: the
// schema was stored already. False with id set: the row is new and has only its name, which
// SaveShemaAtrib completes. True with failed set: an error, already shown, and id is left as the
// caller had it. The insert makes an open transaction necessary if the caller may still give up.
bool ExistsShema(const QString &name, platform::Connection &cnn, qint32 &id, bool *failed)
{
    try {
        QString &sql = state::schema().strSQL;
        // The names are compared under kCollation, so more than one row could match; the order
        // makes the lowest SHEMA_ID win each time.
        sql = QStringLiteral("SELECT * FROM shema WHERE SHEMA_NAME = ? COLLATE ") + kCollation +
              QStringLiteral(" ORDER BY SHEMA_ID");
        auto rs = cnn.openRecordset(sql, {text(name)});
        if (!rs->eof()) {
            id = shemaIdOf(rs->value(QStringLiteral("SHEMA_ID")), name);
            return true;
        }
        // Lets go of the look-up before the same table is written.
        rs.reset();
        probe(SaveStep::Header);
        Statement insert(cnn, QStringLiteral("INSERT INTO shema (SHEMA_NAME) VALUES (?)"));
        insert.run({text(name)});
        // The file's counter past the range gives a number no schema can have.
        id = shemaIdOf(insert.lastId(), name);
        return false;
    } catch (const std::exception &error) {
        MsgBox(QStringLiteral("Erorr in ExistsShema() function: ") + errorText(error));
        if (failed)
            *failed = true;
        // True keeps a failed look-up from passing for a newly added schema; a caller that needs
        // to know the difference passes failed.
        return true;
    }
}

bool SaveShemaAtrib(platform::Connection &cnn, qint32 id)
{
    try {
        const SchemaState &s = state::schema();
        const ConnectionState &c = state::connections();
        const ServerSettings dest{c.strDestServer, c.strDestDatabase, c.bDestWinAuth,
                                  c.strDestUser, c.strDestPassword};
        const ServerSettings source{c.strSrcServer, c.strSrcDatabase, c.bSrcWinAuth,
                                    c.strSrcUser, c.strSrcPassword};
        // s refers to this same state object, so s.strSQL below is the text just assigned.
        state::schema().strSQL = QStringLiteral(
            "UPDATE shema SET DEST_TYPE = ?, LOCATION = ?, SHEMA_BATCH = ? WHERE SHEMA_ID = ?");
        Statement update(cnn, s.strSQL);
        // LOCATION receives the destination list, which also carries nUseConvTable; SHEMA_BATCH
        // receives the source list.
        update.run({s.nDestType, text(makeDestList(dest, s.nUseConvTable)),
                    text(makeSourceList(source)), id});
        // An UPDATE that matches no row is no error for SQLite. Without this check a missing
        // header would go unnoticed, and the objects would be saved under a number that has no
        // schema.
        if (update.rowsAffected() != 1)
            throw AppError(Error::Provider, QStringLiteral("QSQLITE"),
                           QStringLiteral("Заголовок схемы не найден (код ") +
                               QString::number(id) + QLatin1Char(')'));
        return true;
    } catch (const std::exception &error) {
        MsgBox(QStringLiteral("Erorr in SaveShemaAtrib() function: ") + errorText(error));
        return false;
    }
}

namespace {

// Text for a text column, refused when longer than the loader reads back.
class TextColumns {
public:
    TextColumns(const char *table, QString owner) : m_table(QLatin1String(table)), m_owner(std::move(owner)) {}
    QVariant operator()(const char *column, const QVariant &value) const
    {
        const QString content = value.toString();
        const qsizetype limit = textLimit(m_table, QLatin1String(column));
        // A text exactly as long as the limit passes. The length is counted in QChar units, so a
        // character outside the basic plane counts as two.
        if (content.size() > limit)
            throw AppError(Error::Provider, QStringLiteral("ShemaFile"),
                           QStringLiteral("таблица %1, %2, поле %3: текст длиной %4 симв. длиннее "
                                          "допустимых %5 симв.")
                               .arg(m_table, m_owner, QLatin1String(column))
                               .arg(content.size())
                               .arg(limit));
        return text(content);
    }

private:
    QString m_table;
    QString m_owner;
};

// Writes one object with its fields, sources, source columns and joins. Positions are the 1-based
// loop numbers, which gives the unbroken 1 to n the loader insists on. The value lists here and
// the column lists in SaveShemaObjects belong together and must be changed together.
void writeObject(cIObject &object, qint16 position, qint32 shemaId, Statement &objects,
                 Statement &fields, Statement &sources, Statement &sourceFields,
                 Statement &joins)
{
    const QString owner = QStringLiteral("объект '") + object.ObjectName() + QLatin1Char('\'');
    const TextColumns objectText("sobject", owner);
    // Sixteen values for sixteen columns; shemaId, for example, is the sixth, matching SHEMA_ID.
    objects.run({position, objectText("OBJECT_NAME", object.ObjectName()),
                 objectText("DEST_ITEM", object.DestProperty(pcDestName)),
                 object.DestProperty(pcDestLink).toInt(),
                 objectText("DEST_CODE", object.DestProperty(pcDestCode)), shemaId,
                 objectText("SQL", object.SQL()), objectText("OBJECT_DESCR", object.Description()),
                 objectText("OBJECT_GROUP", object.DestProperty(pcDestGroup)),
                 boolean(object.InDiagramma()), static_cast<double>(object.Left()),
                 static_cast<double>(object.Top()), object.CMode(), object.CPriority(),
                 objectText("LOCATION", object.Location()),
                 objectText("OPTIONS", object.OptionsStr())});
    // Read before any field row is inserted, since each insert on the connection replaces the
    // number. Fields, sources and joins all carry it as OBJECT_ID.
    const qint64 objectId = objects.lastId();

    const qint16 fieldCount = object.PropertyCount();
    for (qint16 j = 1; j <= fieldCount; ++j) {
        const TextColumns fieldText("ofields", owner + QStringLiteral(", строка %1").arg(j));
        // An empty object has a count of 0, so the loop writes nothing.
        fields.run({j, fieldText("DEST_FNAME", object.ObjectProperty(j, pcDestFName)),
                    fieldText("SOURCE_TNAME", object.ObjectProperty(j, pcSourceTName)),
                    fieldText("SOURCE_FNAME", object.ObjectProperty(j, pcSourceFName)),
                    object.ObjectProperty(j, pcPriznak).toInt(),
                    fieldText("CODE", object.ObjectProperty(j, pcCode)),
                    object.ObjectProperty(j, pcLink).toInt(),
                    object.ObjectProperty(j, pcSourceFPos).toInt(),
                    boolean(object.ObjectProperty(j, pcVisible).toBool()),
                    fieldText("DEST_FTYPE", object.ObjectProperty(j, pcDestFType)), objectId});
    }

    const qint16 tableCount = object.Count();
    for (qint16 k = 1; k <= tableCount; ++k) {
        const QString source = owner + QStringLiteral(", источник %1").arg(k);
        const TextColumns sourceText("osource", source);
        sources.run({k, object.TableProperty(k, pcSourceType).toInt(),
                     sourceText("SOURCE_PATH", object.TableProperty(k, pcSourcePath)),
                     sourceText("SOURCE_ITEM", object.TableProperty(k, pcSourceItem)),
                     sourceText("SOURCE_DESCR", object.TableProperty(k, pcSourceDescr)), objectId,
                     sourceText("FILENAME", object.TableProperty(k, pcFileName)),
                     sourceText("SOURCE_ALIAS", object.TableProperty(k, pcSourceAlias))});
        // Must be read before the sfields inserts below, which would replace it with their own row
        // number.
        const qint64 sourceId = sources.lastId();
        const int columnCount = object.TableProperty(k, pcFieldCount).toInt();
        for (int f = 1; f <= columnCount; ++f) {
            const TextColumns columnText("sfields", source + QStringLiteral(", строка %1").arg(f));
            sourceFields.run(
                {f, columnText("SF_NAME", object.TableProperty(k, pcFieldName, qint16(f))),
                 sourceId});
        }
    }

    const qint16 joinCount = object.RelatCount();
    for (qint16 r = 1; r <= joinCount; ++r) {
        const TextColumns joinText("srelation", owner + QStringLiteral(", объединение %1").arg(r));
        // Unlike the other tables here, the position comes last: r is the eighth value, for
        // SREL_POS, after objectId for OBJECT_ID.
        joins.run({joinText("SREL_NAME", object.RelatProperty(r, pcRelName)),
                   object.RelatProperty(r, pcRelLTable).toInt(),
                   object.RelatProperty(r, pcRelRTable).toInt(),
                   object.RelatProperty(r, pcRelLField).toInt(),
                   object.RelatProperty(r, pcRelRField).toInt(),
                   object.RelatProperty(r, pcRelType).toInt(), objectId, r});
    }
}

}  // namespace

bool SaveShemaObjects(platform::Connection &cnn, qint32 id)
{
    MainFormPort &form = objMainForm();
    // Tells the handler whether there is a progress display to hide: a failure while preparing the
    // statements comes before it is shown.
    bool progressShown = false;
    try {
        // All five statements are prepared once and reused for each object, so a table or column
        // missing from the file fails here, before the first object is written.
        Statement objects(cnn, QStringLiteral(
            "INSERT INTO sobject (OBJECT_POS, OBJECT_NAME, DEST_ITEM, DEST_LINK, DEST_CODE, "
            "SHEMA_ID, SQL, OBJECT_DESCR, OBJECT_GROUP, IN_DIAGR, LEFT_K, TOP_K, C_MODE, "
            "C_PRIORITY, LOCATION, OPTIONS) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
        Statement fields(cnn, QStringLiteral(
            "INSERT INTO ofields (DEST_FPOS, DEST_FNAME, SOURCE_TNAME, SOURCE_FNAME, PRIZNAK, "
            "CODE, LINK, SOURCE_FPOS, VISIBLE, DEST_FTYPE, OBJECT_ID) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
        Statement sources(cnn, QStringLiteral(
            "INSERT INTO osource (SOURCE_POS, SOURCE_TYPE, SOURCE_PATH, SOURCE_ITEM, "
            "SOURCE_DESCR, OBJECT_ID, FILENAME, SOURCE_ALIAS) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"));
        Statement sourceFields(cnn, QStringLiteral(
            "INSERT INTO sfields (SF_POS, SF_NAME, SOURCE_ID) VALUES (?, ?, ?)"));
        Statement joins(cnn, QStringLiteral(
            "INSERT INTO srelation (SREL_NAME, SREL_LTABLE, SREL_RTABLE, SREL_LFIELD, "
            "SREL_RFIELD, SREL_TYPE, OBJECT_ID, SREL_POS) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"));

        const SchemaState &s = state::schema();
        const qint16 count = s.nIObjectCount;
        form.ShowStatusProgress(QStringLiteral("Сохранение схемы"), count);
        progressShown = true;
        for (qint16 i = 1; i <= count; ++i) {
            probe(SaveStep::Object, i);
            // The loop number is both the index of the object in memory and its OBJECT_POS.
            // Diagram relations name objects by this position, so the order must not change
            // between here and SaveDiagramm.
            writeObject(s.object(i), i, id, objects, fields, sources, sourceFields, joins);
            form.setProgressValue(form.progressValue() + 1);
        }
        form.HideStatusProgress();
        return true;
    } catch (const std::exception &error) {
        MsgBox(QStringLiteral("Erorr in SaveShemaObjects() function: ") + errorText(error));
        if (progressShown)
            form.HideStatusProgress();
        return false;
    }
}

bool SaveDiagramm(platform::Connection &cnn, qint32 id)
{
    try {
        probe(SaveStep::Diagram);
        Statement insert(cnn, QStringLiteral(
            "INSERT INTO diagr (SHEMA_ID, DGR_RNAME, DGR_LOBJECT, DGR_ROBJECT, DGR_RTYPE, "
            "DGR_FK, DGR_PK, DGR_POS) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"));
        const SchemaState &s = state::schema();
        const qint16 count = s.nDiagrRelCount;
        for (qint16 r = 1; r <= count; ++r) {
            // Relations are counted from 1 and slot 0 is not written, so 3 relations need a vector
            // of at least 4. With size 3, r = 3 throws instead of reading past the end.
            if (static_cast<size_t>(r) >= s.DiagrRelations.size())
                throw platform::AppError(platform::Error::Subscript);
            const DiagrRelation &relation = s.DiagrRelations[r];
            // A relation the loader would refuse is not stored.
            QString column;
            // Right end 0 names no object, as objects count from 1, so the check would refuse it.
            // Together with the type kNoRightObjectType it is a valid relation without a right
            // object and skips the check; with another type it is checked like the rest.
            const QString problem =
                relation.DGR_ROBJECT == 0 && relation.DGR_RTYPE == kNoRightObjectType
                    ? QString()
                    : DiagrRelationProblem(relation, s.nIObjectCount,
                                           [&](qint16 i) -> const cIObject & { return s.object(i); },
                                           &column);
            if (!problem.isEmpty())
                throw AppError(Error::Provider, QStringLiteral("ShemaFile"),
                               QStringLiteral("связь %1, поле %2: %3").arg(r).arg(column, problem));
            // DGR_RNAME gets the same fixed text in each row, so it cannot tell relations apart;
            // DGR_POS does. The ends are object positions, not OBJECT_ID values, so they stay
            // right although the objects get new rows at each save.
            insert.run({id, QStringLiteral("test"), relation.DGR_LOBJECT, relation.DGR_ROBJECT,
                        relation.DGR_RTYPE, relation.DGR_FK, relation.DGR_PK, r});
        }
        return true;
    } catch (const std::exception &error) {
        MsgBox(QStringLiteral("Erorr in SaveDiagramm() function: ") + errorText(error));
        return false;
    }
}

bool RemoveShema(qint32 id, bool withHeader)
{
    try {
        // A local copy declared before the transaction, so it is destroyed after it and the
        // connection is still there for a rollback.
        const auto cnn = state::connections().cnnShema;
        if (!cnn)
            throw AppError(Error::ConnectionClosed, QStringLiteral("Connection"),
                           QStringLiteral("Файл схем не открыт"));
        Transaction transaction(*cnn);
        // The message has been shown; leaving without a commit brings back the rows already
        // deleted.
        if (!removeSchemaRows(*cnn, id, withHeader))
            return false;
        transaction.commit();
        return true;
    } catch (const std::exception &error) {
        MsgBox(QStringLiteral("Не удалось удалить схему из файла: ") + errorText(error));
        return false;
    }
}

bool SaveShema()
{
    SchemaState &s = state::schema();
    removeLeftAsides();
    // Checked before the file is opened, so names that cannot be stored cost no work on the file.
    if (!settingsCanBeStored())
        return false;
    const QString path = s.strShemaFile;
    if (!writableOrRefused(path))
        return false;
    try {
        // The save runs on a connection of its own; cnnShema keeps its present one until the
        // schema is committed.
        std::shared_ptr<platform::Connection> cnn;
        if (!OpenShemaMDB(path, cnn)) {
            MsgBox(QStringLiteral("Сбой при открытии файла: ") + path);
            return false;
        }
        objMainForm().doEvents();
        // False: replacing the schema that was loaded from this file needs no question unless its
        // stored rows have changed since.
        if (!writeSchema(*cnn, path, false))
            return false;
        state::connections().cnnShema = cnn;
        // Cleared only after a successful save, so after a failure or a declined question the
        // schema still counts as changed.
        s.bShemaChanged = false;
        return true;
    } catch (const std::exception &error) {
        MsgBox(QStringLiteral("Сбой в функции SaveShema() :") + errorText(error));
        return false;
    }
}

bool SaveShemaAs(CommonDialogPort &dlg)
{
    SchemaState &s = state::schema();
    removeLeftAsides();
    if (!settingsCanBeStored())
        return false;
    // A cancelled dialog leaves the file name empty, which is the only sign of a cancel. A name
    // left from an earlier use would be taken for a choice, and would also keep the start folder
    // below from being used.
    dlg.setFileName(QString());
    dlg.setFilter(QStringLiteral("Файл MDB|*.mdb"));
    dlg.setInitDir(SchemaDialogFolder());
    dlg.ShowSave();
    const QString path = dlg.fileName();
    if (path.isEmpty())
        return false;

    try {
        std::shared_ptr<platform::Connection> cnn;
        // A new file is built aside and put into place when complete. An existing one may hold
        // other schemas, so it is written directly, and the transaction protects its contents.
        if (!QFileInfo::exists(path)) {
            cnn = saveIntoNewFile(path);
            if (!cnn)
                return false;
        } else {
            if (!writableOrRefused(path))
                return false;
            if (!OpenShemaMDB(path, cnn)) {
                MsgBox(QStringLiteral("Сбой при открытии файла: ") + path);
                return false;
            }
            objMainForm().doEvents();
            // True: the operator picked this file just now, so a schema of the same name in it is
            // replaced only after he agrees.
            if (!writeSchema(*cnn, path, true))
                return false;
        }
        state::connections().cnnShema = cnn;
        // Both branches meet here with the schema stored. From now on Save writes to the new file,
        // and connection and path change together, so that they name the same file.
        s.strShemaFile = path;
        s.bShemaChanged = false;
        objMainForm().setCaption(captionFor(path));
        // The schema list shows the schemas of the file now open, so that a
        // schema picked there is the one loaded.
        FillShemaList(mainSchemaList());
        // Set after the list has been filled, so that filling cannot disturb the shown name. A
        // failure to fill has shown its own message and does not undo the save, which is already
        // in the file.
        objMainForm().setSchemaListText(s.strShemaName);
        return true;
    } catch (const std::exception &error) {
        MsgBox(QStringLiteral("Сбой в функции SaveShemaAs() :") + errorText(error));
        return false;
    }
}
