// A failure while looking up an object's list row passes the object over; an
// object whose check cannot be made (the object itself missing, the check
// failing) gets a blocking entry with the failure's text.
#include "engine/shemacheck.h"

#include "engine/objectchecks.h"
#include "engine/sourcereader.h"
#include "dbf/dbffolderconnection.h"
#include "platform/errortext.h"
#include "platform/failurepolicy.h"
#include "platform/recordset.h"
#include "platform/variantvalue.h"
#include "schema/ciobject.h"
#include "schema/decl.h"
#include "schema/destkind.h"
#include "schema/fieldlookups.h"
#include "schema/mainformport.h"
#include "schema/objectlistmodel.h"
#include "schema/objects.h"
#include "schema/shemaload.h"

#include <QSet>
#include <QStringList>
#include <exception>
#include <memory>

namespace {

const QString kLineBreak = QStringLiteral("\r\n");
const QString kNotCheckedHeading = QStringLiteral(" Ошибка: проверка объекта не выполнена. ");
const QString kNameHeading = QStringLiteral(" Ошибка в наименовании объекта. ");
const QString kRelationHeading = QStringLiteral(" Ошибка в связи объектов. ");

// A name as the key map compares it: letter case and trailing blanks ignored.
QString keyName(const QString &name)
{
    qsizetype end = name.size();
    while (end > 0 && name.at(end - 1) == QLatin1Char(' '))
        --end;
    return name.left(end).toCaseFolded();
}

// Why an object shares its name with other objects: the key map and the
// protocol files tell objects apart by name. Empty text when it does not.
QString sharedNameProblem(const QString &name)
{
    const SchemaState &schema = state::schema();
    const QString key = keyName(name);
    QStringList numbers;
    for (qint16 k = 1; k <= schema.nIObjectCount; ++k) {
        if (schema.IObjects.at(size_t(k)) && keyName(schema.object(k).ObjectName()) == key)
            numbers << QString::number(k);
    }
    if (numbers.size() < 2)
        return QString();
    return QStringLiteral("Наименование повторяется у объектов № %1: таблица соответствия ключей "
                          "CONVERT_TABLE и протоколы различают объекты по наименованию")
        .arg(numbers.join(QStringLiteral(", ")));
}

const QString kKeysHeading = QStringLiteral(" Предупреждение при проверке ключей источника! ");
const int kKeysShown = 5;

// A key field of the grouped statement, named as the generated statement names it.
QString keyField(const cIObject &obj, qint16 index)
{
    return index == 0 ? QString() : SourceColumnRefOf(obj, index);
}

// The source columns the dictionary conversion keys its rows by: the CODE
// field, and the second key when there is one.
QStringList dictionKeys(const cIObject &obj)
{
    const qint16 codePos = SourcePosByRole(obj, prCode);
    if (codePos <= 0)
        return {};
    QStringList keys{keyField(obj, PropIndexBySourcePos(obj, codePos))};
    qint16 second = SourcePosByRole(obj, prPK);
    if (second <= 0)
        second = SourcePosByRoleAfter(obj, prPKFK, qint16(codePos - 1));
    if (second > 1)
        keys.append(keyField(obj, PropIndexBySourcePos(obj, second)));
    return keys;
}

// The warning of a dictionary object whose source holds blank keys or keys
// that repeat, when one grouped statement on its source finds them; empty
// otherwise (a statement that groups or unites already, or that its source
// refuses, is not tried further).
QString keysWarning(const cIObject &obj, CheckFolders &folders)
{
    const QString sql = obj.SQL();
    const int from = sql.indexOf(QStringLiteral(" FROM "));
    const QStringList keys = dictionKeys(obj);
    if (from < 0 || keys.isEmpty() || sql.contains(QStringLiteral("GROUP"), Qt::CaseInsensitive)
        || sql.contains(QStringLiteral("UNION"), Qt::CaseInsensitive))
        return QString();
    const QString list = keys.join(QLatin1Char(','));
    const QString statement = QStringLiteral("SELECT ") + list + QStringLiteral(", COUNT(*)")
                              + sql.mid(from) + QStringLiteral(" GROUP BY ") + list;
    std::unique_ptr<platform::Recordset> rs;
    if (obj.TableProperty(1, pcSourceType).toInt() == stSqlServer) {
        const ConnectionState &cnn = state::connections();
        if (!cnn.bSrcConnected || !cnn.cnnSource || !cnn.cnnSource->isOpen())
            return QString();
        rs = OpenSourceRows(cnn.cnnSource, statement, obj.ObjectName());
    } else {
        const platform::FoxTranslation query = RequireFoxProQuery(statement, obj.ObjectName());
        rs = folders.folder(obj.TableLocation()).openStream(query);
    }
    // Rows the run groups by their code cannot repeat it.
    const bool grouped = obj.Options(1) && !obj.Options(3);
    const int countColumn = int(keys.size());
    qint64 blank = 0;
    qint64 repeated = 0;
    int repeatedKeys = 0;
    QStringList shown;
    for (; !rs->eof(); rs->moveNext()) {
        const qint64 n = rs->value(countColumn).toLongLong();
        const QVariant key = rs->value(0);
        if (platform::isNullValue(key) || platform::toText(key).trimmed().isEmpty()) {
            blank += n;
            continue;
        }
        if (n < 2 || grouped)
            continue;
        repeated += n - 1;
        ++repeatedKeys;
        if (shown.size() < kKeysShown) {
            QStringList values;
            for (int c = 0; c < countColumn; ++c)
                values.append(platform::toText(rs->value(c)).trimmed());
            shown.append(QLatin1Char('\'') + values.join(QStringLiteral(" / ")) + QLatin1Char('\''));
        }
    }
    rs->close();
    if (blank == 0 && repeated == 0)
        return QString();
    QString text = kKeysHeading + QStringLiteral("Ключи источника: пустых - ")
                   + QString::number(blank) + QStringLiteral(", повторяющихся - ")
                   + QString::number(repeated);
    if (!shown.isEmpty())
        text += QStringLiteral(" (") + shown.join(QStringLiteral(", "))
                + (repeatedKeys > shown.size() ? QStringLiteral(", ...") : QString())
                + QLatin1Char(')');
    return text + kLineBreak;
}

// The entry of a "Local" object: the outcome of its check, or a blocking entry
// when its name cannot be stored; false for an object of another location.
bool objectEntry(const cIObject &obj, QString &entry, bool &blocking, CheckFolders &folders)
{
    if (obj.Location() != kLocationLocal)
        return false;
    const QString name = obj.ObjectName();
    // A name the key map cannot store, or one it cannot tell from another
    // object's, would fail or mix up the rows of the run.
    QString problem = ObjectNameProblem(name);
    if (problem.isEmpty())
        problem = sharedNameProblem(name);
    if (!problem.isEmpty()) {
        blocking = true;
        entry = name + QStringLiteral(": ") + kNameHeading + problem + kLineBreak + kLineBreak;
        return true;
    }
    QString strMsg;
    folders.makeRoomFor(obj);
    CheckOutcome outcome = CheckByDestKind(obj, strMsg, &folders);
    blocking = outcome == CheckOutcome::Blocking;
    // Blank or repeated keys of a dictionary are a warning: the run goes on.
    if (!blocking && isDictionaryKind(destKind(obj))) {
        QString warning;
        platform::attemptStep([&] { warning = keysWarning(obj, folders); },
                              [](const std::exception &error) {
                                  // A statement that escaped its reading is never passed over.
                                  if (const auto *broken =
                                          dynamic_cast<const SourceReadingBroken *>(&error))
                                      throw *broken;
                              });
        if (!warning.isEmpty()) {
            strMsg = (outcome == CheckOutcome::Passed ? QString() : strMsg) + warning;
            outcome = CheckOutcome::Warning;
        }
    }
    entry = name + QStringLiteral(": ")
            + (outcome == CheckOutcome::Passed ? QStringLiteral(" Успешно ") + kLineBreak
                                               : strMsg)
            + kLineBreak;
    return true;
}

// The entry of object i, or nothing when the object is not ticked or not
// "Local". An object whose check cannot be made gets a blocking entry.
bool reportEntry(qint16 i, QString &entry, bool &blocking, CheckFolders &folders)
{
    const ObjectListModel &list = state::schema().objectList();
    if (!list.isObjectChecked(i))
        return false;
    QString name = list.name(list.rowOf(i));
    bool listed = true;
    platform::attemptStep(
        [&] {
            const cIObject &obj = state::schema().object(i);
            name = obj.ObjectName();
            listed = objectEntry(obj, entry, blocking, folders);
        },
        [&](const std::exception &error) {
            blocking = true;
            entry = name + QStringLiteral(": ") + kNotCheckedHeading + platform::errorText(error)
                    + kLineBreak + kLineBreak;
        });
    return listed;
}

// Adds the entry of object i to the report and advances the progress.
void addEntry(qint16 i, SchemaCheckResult &result, MainFormPort &form, CheckFolders &folders)
{
    QString entry;
    bool blocking = false;
    if (!reportEntry(i, entry, blocking, folders))
        return;
    result.report += entry;
    result.blocking = result.blocking || blocking;
    form.setProgressValue(form.progressValue() + 1);
}

// Whether object k has a ticked row of the object list (so the run converts it).
bool ticked(qint16 k)
{
    return state::schema().objectList().isObjectChecked(k);
}

// The entry of diagram relation r when the run would fail on it: an end that
// names no object (every run), or a right end or key field its objects lack
// when its left object is ticked.
void addRelationEntry(qint16 r, SchemaCheckResult &result)
{
    const SchemaState &schema = state::schema();
    const DiagrRelation &relation = schema.DiagrRelations.at(size_t(r));
    auto label = [&](qint16 k) {
        return k >= 1 && k <= schema.nIObjectCount && schema.IObjects.at(size_t(k))
                   ? schema.object(k).ObjectName()
                   : QStringLiteral("№ %1").arg(k);
    };
    const QString head = QStringLiteral("Связь %1 (%2 - %3): ")
                             .arg(r)
                             .arg(label(relation.DGR_LOBJECT), label(relation.DGR_ROBJECT));
    QString problem;
    platform::attemptStep(
        [&] {
            const bool leftExists =
                relation.DGR_LOBJECT >= 1 && relation.DGR_LOBJECT <= schema.nIObjectCount;
            if (leftExists && !ticked(relation.DGR_LOBJECT))
                return;
            problem = DiagrRelationProblem(
                relation, schema.nIObjectCount,
                [&](qint16 k) -> const cIObject & { return schema.object(k); });
        },
        [&](const std::exception &error) { problem = platform::errorText(error); });
    if (problem.isEmpty())
        return;
    result.report += head + kRelationHeading + problem + kLineBreak + kLineBreak;
    result.blocking = true;
}

}  // namespace

SchemaCheckResult CheckSchema()
{
    MainFormPort &form = objMainForm();
    const qint16 count = state::schema().nIObjectCount;
    form.ShowStatusProgress(QStringLiteral("Проверка схемы"), count);
    SchemaCheckResult result;
    // Objects on one DBF folder share its connection: each table is read once.
    CheckFolders folders;
    // A failure on one object passes it over: the next object is checked.
    for (qint16 i = 1; i <= count; ++i)
        platform::attemptStep([&] { addEntry(i, result, form, folders); },
                              platform::ignoreFailure());
    const qint16 relations = state::schema().nDiagrRelCount;
    for (qint16 r = 1; r <= relations; ++r)
        platform::attemptStep([&] { addRelationEntry(r, result); }, platform::ignoreFailure());
    form.HideStatusProgress();
    return result;
}

QString TestShema()
{
    return CheckSchema().report;
}
