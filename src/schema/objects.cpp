// Object list, diagram relations and type tables of the loaded schema.
#include "schema/objects.h"

#include "platform/apperror.h"
#include "platform/errortext.h"
#include "platform/prompt.h"
#include "platform/variantvalue.h"
#include "schema/decl.h"
#include "schema/mainformport.h"
#include "schema/objectlistmodel.h"

#include <algorithm>
#include <limits>
#include <memory>

using platform::MsgBox;
using platform::PromptAnswer;
using platform::PromptButtons;
using platform::PromptIcon;

namespace {

const QString kNotDefined = QStringLiteral("не определено");

// The server alone decides between the two texts: with a server but no database, the second pair
// of brackets still appears around an empty name.
QString serverCaption(const QString &server, const QString &database)
{
    if (server.isEmpty())
        return kNotDefined;
    return QStringLiteral("[Сервер - ") + server + QStringLiteral("] ") + QStringLiteral(", ")
        + QStringLiteral("[База данных - ") + database + QStringLiteral("]");
}

// Turns a bad index into the subscript error, since operator[] on a vector does not check its
// range. With two entries, indexes 0 and 1 pass and 2 throws.
const TypeEntry &typeEntry(const std::vector<TypeEntry> &table, int index)
{
    if (index < 0 || static_cast<size_t>(index) >= table.size())
        throw platform::AppError(platform::Error::Subscript);
    return table[index];
}

}  // namespace

// IObjects holds nIObjectCount + 1 entries with slot 0 unused, so the third object goes to
// IObjects[3] in a vector of four. A failure is shown in a message box and not passed on, so the
// caller gets no signal of it.
void AddObject(const QString &name, ObjectListModel &list, qint16 priority, const QString &place)
{
    SchemaState &shema = state::schema();
    const qint16 before = shema.nIObjectCount;
    try {
        // Checked before the sum, because 32767 + 1 would not fit the qint16 index.
        if (before == std::numeric_limits<qint16>::max())
            throw platform::AppError(platform::Error::Overflow);
        const qint16 n = before + 1;
        shema.nIObjectCount = n;
        shema.IObjects.resize(n + 1);
        auto object = std::make_shared<cIObject>();
        object->setObjectName(name);
        object->setStatus(0);
        object->setCPriority(priority);
        object->setLocation(place);
        shema.IObjects[n] = object;

        if (place == kLocationLocal) {
            // New rows go first; a sorted list puts them in place.
            list.insertObject(0, n);
            list.selectObject(n);
        }
        shema.nCurIObject = n;
    } catch (const std::exception &error) {
        // before was read ahead of the try, so count and vector go back together, whether the
        // failure came before or after the resize.
        shema.nIObjectCount = before;
        shema.IObjects.resize(before + 1);
        MsgBox(QStringLiteral("Сбой при добавлении объекта схемы конвертирования: ")
               + QStringLiteral("\n") + platform::errorText(error));
    }
}

// Closes the gap in IObjects and lowers every index above k by one: with four objects and k = 2,
// old 3 and 4 become 2 and 3, and a relation 3 -> 4 becomes 2 -> 3. The result is true also when
// the user declines or a relation blocks the removal, so it does not tell whether the object is
// gone.
bool RemoveIObject(qint16 k, ObjectListModel &list)
{
    SchemaState &shema = state::schema();
    // Name and row are read before anything moves, because after the removal index k stands for
    // the next object.
    const QString name = shema.object(k).ObjectName();
    const int row = list.rowOf(k);

    if (MsgBox(QStringLiteral("Удалить объект '") + name + QStringLiteral("'"),
               PromptButtons::YesNo, PromptIcon::Question) == PromptAnswer::No)
        return true;

    if (FindDiagrRelation(k) != 0) {
        MsgBox(QStringLiteral("Объект '") + name + QStringLiteral("' связан с другими объектами"),
               PromptButtons::Ok, PromptIcon::Critical, QStringLiteral("Внимание"));
        return true;
    }

    // The rows of the objects after k are renumbered with IObjects.
    list.removeObject(k);
    // Going upward from k, each slot is copied down before it is overwritten itself. The last slot
    // then repeats its neighbour until the resize below drops it.
    for (qint16 i = k; i < shema.nIObjectCount; ++i)
        shema.IObjects[i] = shema.IObjects[i + 1];

    // The row now standing where the removed one stood becomes current; when
    // that was the last row, the new last row; with no row, the current object
    // keeps pointing at the same object (or at none when it was the removed one).
    qint16 current = shema.nCurIObject;
    if (current == k)
        current = 0;
    else if (current > k)
        --current;
    // Removing row 2 of rows 0..2 leaves two rows, so min(2, 1) picks row 1. The list already
    // holds the lowered indexes, so this value needs no correction of its own.
    if (row >= 0 && list.rowCount() > 0)
        current = list.objectIndex(std::min(row, list.rowCount() - 1));
    shema.nCurIObject = current;

    --shema.nIObjectCount;
    shema.IObjects.resize(shema.nIObjectCount + 1);
    // No relation can name k here, since FindDiagrRelation returned 0 above; only indexes greater
    // than k need lowering.
    for (qint16 j = 1; j <= shema.nDiagrRelCount; ++j) {
        DiagrRelation &relation = shema.DiagrRelations[j];
        if (relation.DGR_LOBJECT > k)
            --relation.DGR_LOBJECT;
        if (relation.DGR_ROBJECT > k)
            --relation.DGR_ROBJECT;
    }
    return true;
}

void ClearObjects(ObjectListModel &list)
{
    SchemaState &shema = state::schema();
    list.clear();
    for (auto &object : shema.IObjects)
        object.reset();
    // Slot 0 stays, so the size is again count + 1 and the next AddObject fills number 1.
    shema.IObjects.resize(1);
    shema.nIObjectCount = 0;
    // No object is left to be current.
    shema.nCurIObject = 0;
}

// The panel is redrawn after the selection, and also when the object has no row. With no current
// object, neither the list nor the panel is touched.
bool SelectCurrentObject(ObjectListModel &list)
{
    const qint16 current = state::schema().nCurIObject;
    if (current == 0)
        return false;
    // An "External" current object has no row to select.
    const bool hasRow = list.rowOf(current) >= 0;
    if (hasRow)
        list.selectObject(current);
    objMainForm().DrawInfo();
    return hasRow;
}

// Leaving out k lets an edited object keep its own name; k = 0 leaves out nothing, since indexes
// start at 1.
bool ObjectNameExists(const QString &name, qint16 k)
{
    const SchemaState &shema = state::schema();
    for (qint16 i = 1; i <= shema.nIObjectCount; ++i) {
        if (i != k && shema.object(i).ObjectName() == name)
            return true;
    }
    return false;
}

// Blankness is judged on the trimmed text, but the length is that of the name as given, outer
// spaces included.
QString ObjectNameProblem(const QString &name)
{
    if (name.trimmed().isEmpty())
        return QStringLiteral("Не введено наименование объекта импортирования");
    // Counts code points, not UTF-16 units: a character outside the basic plane takes two units in
    // a QString but counts as one here.
    const qsizetype length = name.toUcs4().size();
    if (length > kMaxObjectNameLength)
        return QStringLiteral("Наименование объекта содержит %1 симв., допускается не более %2: "
                              "столько хранит таблица соответствия ключей CONVERT_TABLE")
            .arg(length)
            .arg(kMaxObjectNameLength);
    return QString();
}

qint16 ObjectIndexByName(const QString &name)
{
    const SchemaState &shema = state::schema();
    for (qint16 i = 1; i <= shema.nIObjectCount; ++i) {
        if (shema.object(i).ObjectName() == name)
            return i;
    }
    return 0;
}

qint16 CountLocalObjects()
{
    const SchemaState &shema = state::schema();
    qint16 count = 0;
    for (qint16 i = 1; i <= shema.nIObjectCount; ++i) {
        if (shema.object(i).Location() == kLocationLocal)
            ++count;
    }
    return count;
}

// Keeps DiagrRelations at nDiagrRelCount + 1 entries with slot 0 unused. On failure both are
// restored and the error is shown, not thrown.
void AddDiagrRelation(qint16 left, qint16 right, qint16 fk, qint16 &type, qint16 pk)
{
    SchemaState &shema = state::schema();
    const qint16 before = shema.nDiagrRelCount;
    try {
        // Done before the append, so the caller's type is 1000 even when the append then fails.
        if (right == 0)
            type = 1000;
        if (before == std::numeric_limits<qint16>::max())
            throw platform::AppError(platform::Error::Overflow);
        const qint16 n = before + 1;
        shema.nDiagrRelCount = n;
        shema.DiagrRelations.resize(n + 1);
        DiagrRelation &relation = shema.DiagrRelations[n];
        relation = DiagrRelation();
        relation.DGR_LOBJECT = left;
        relation.DGR_ROBJECT = right;
        relation.DGR_RTYPE = type;
        relation.DGR_FK = fk;
        relation.DGR_PK = pk;
        relation.Done = 0;
    } catch (const std::exception &error) {
        shema.nDiagrRelCount = before;
        shema.DiagrRelations.resize(before + 1);
        MsgBox(QStringLiteral("Error ") + platform::errorText(error));
    }
}

bool ObjectsRelated(qint16 a, qint16 b)
{
    const SchemaState &shema = state::schema();
    for (qint16 j = 1; j <= shema.nDiagrRelCount; ++j) {
        const DiagrRelation &relation = shema.DiagrRelations.at(j);
        if ((relation.DGR_LOBJECT == a && relation.DGR_ROBJECT == b)
            || (relation.DGR_LOBJECT == b && relation.DGR_ROBJECT == a))
            return true;
    }
    return false;
}

// RemoveIObject takes any nonzero result as "still in use". The number is a slot in DiagrRelations
// and holds only until an earlier relation is deleted.
qint16 FindDiagrRelation(qint16 k)
{
    const SchemaState &shema = state::schema();
    for (qint16 j = 1; j <= shema.nDiagrRelCount; ++j) {
        const DiagrRelation &relation = shema.DiagrRelations.at(j);
        if (relation.DGR_LOBJECT == k || relation.DGR_ROBJECT == k)
            return j;
    }
    return 0;
}

// Later relations move down by one, so a loop that deletes by number must look at j again before
// going on to j + 1.
void DeleteDiagrRelation(qint16 j)
{
    SchemaState &shema = state::schema();
    if (j < 1 || j > shema.nDiagrRelCount)
        throw platform::AppError(platform::Error::Subscript);
    for (qint16 i = j; i < shema.nDiagrRelCount; ++i)
        shema.DiagrRelations[i] = shema.DiagrRelations[i + 1];
    --shema.nDiagrRelCount;
    shema.DiagrRelations.resize(shema.nDiagrRelCount + 1);
}

// obj is located by name, so its index is that of the first object bearing the name. A relation
// whose right object is 0 also returns 0, but by then pk has been set.
qint16 GetRelatedObject(const cIObject &obj, qint16 fk, qint16 &pk)
{
    const SchemaState &shema = state::schema();
    const qint16 index = ObjectIndexByName(obj.ObjectName());
    for (qint16 j = 1; j <= shema.nDiagrRelCount; ++j) {
        const DiagrRelation &relation = shema.DiagrRelations.at(j);
        if (relation.DGR_FK == fk && relation.DGR_LOBJECT == index) {
            pk = relation.DGR_PK;
            return relation.DGR_ROBJECT;
        }
    }
    return 0;
}

// Replaces the whole table; entry 0 stays blank so that type numbers start at 1.
void InitDestTypes()
{
    auto &types = state::schema().DestTypes;
    types.assign(2, TypeEntry());
    types[1].name = kDestTypeTelnira;
}

// Type numbers start at 1 here too: 1 is the DBF file, the only entry given a file mask, and 2 is
// the SQL Server table, the only one SourceTypeCaption has a text for.
void InitSourceTypes()
{
    auto &types = state::schema().SourceTypes;
    types.assign(3, TypeEntry());
    types[1].name = kSourceTypeDbf;
    types[1].mask = QStringLiteral("*.dbf");
    types[2].name = kSourceTypeSqlServer;
}

// An index outside the table throws from typeEntry. The text is built from the connection settings
// at each call, so it follows their changes.
QString DestTypeCaption(int index)
{
    if (typeEntry(state::schema().DestTypes, index).name != kDestTypeTelnira)
        return QString();
    const ConnectionState &settings = state::connections();
    return serverCaption(settings.strDestServer, settings.strDestDatabase);
}

QString SourceTypeCaption(int index)
{
    if (typeEntry(state::schema().SourceTypes, index).name != kSourceTypeSqlServer)
        return QString();
    const ConnectionState &settings = state::connections();
    return serverCaption(settings.strSrcServer, settings.strSrcDatabase);
}
