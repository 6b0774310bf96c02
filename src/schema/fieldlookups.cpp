/*
 * Answers questions about an object's destination fields by linear search. One template does the
 * scan, thin helpers supply the condition, and the list position it finds is returned as it is or
 * turned into a SELECT column, a code, a column reference or a yes/no answer. Positions start at
 * 1, which leaves 0 free for no match, so a position found by a search is tested before its field
 * is read. Nothing is cached or changed here, so a call sees the object's current fields.
 */
#include "schema/fieldlookups.h"

#include "platform/variantvalue.h"

#include <algorithm>

namespace {

// List position of the first field after nStart that matches; 0 when none.
template <typename Match>
qint16 findField(const cIObject &obj, Match match, qint16 nStart = 0)
{
    const int count = obj.PropertyCount();
    // An int counter can pass a count of 32767, where a qint16 would overflow. The max lets a
    // negative nStart begin at field 1; nStart 4 begins at field 5.
    for (int i = std::max(1, nStart + 1); i <= count; ++i) {
        if (match(obj.field(static_cast<qint16>(i))))
            return static_cast<qint16>(i);
    }
    return 0;
}

qint16 findByRole(const cIObject &obj, quint8 nRole, qint16 nStart)
{
    return findField(obj, [nRole](const DestFieldRec &f) { return f.PRIZNAK == nRole; }, nStart);
}

qint16 findBySourcePos(const cIObject &obj, qint16 nPos)
{
    return findField(obj, [nPos](const DestFieldRec &f) { return f.SOURCE_FPOS == nPos; });
}

qint16 sourcePosOf(const cIObject &obj, qint16 index)
{
    // A result of 0 has two causes: no field was found, or the found field's SOURCE_FPOS is itself
    // 0.
    return index == 0 ? 0 : obj.field(index).SOURCE_FPOS;
}

// The field matched by PropCodeBy and SourceFieldRefBy; -1 for an item they do not know.
qint16 findBy(const cIObject &obj, quint8 nItem, const QVariant &vValue)
{
    if (nItem == pcSourceFPos)
        return findBySourcePos(obj, platform::toInt16(vValue));
    if (nItem == pcPriznak)
        return findByRole(obj, platform::toByte(vValue), 0);
    // Callers test for a position above 0, so -1 and 0 lead to the same answer.
    return -1;
}

}  // namespace

qint16 SourcePosByRole(const cIObject &obj, quint8 nRole)
{
    return sourcePosOf(obj, findByRole(obj, nRole, 0));
}

qint16 SourcePosByRoleAfter(const cIObject &obj, quint8 nRole, qint16 nStart)
{
    return sourcePosOf(obj, findByRole(obj, nRole, nStart));
}

qint16 PropIndexByRole(const cIObject &obj, quint8 nRole)
{
    return findByRole(obj, nRole, 0);
}

qint16 PropIndexByRoleAfter(const cIObject &obj, quint8 nRole, qint16 nStart)
{
    return findByRole(obj, nRole, nStart);
}

qint16 PropIndexBySourcePos(const cIObject &obj, qint16 nPos)
{
    return findBySourcePos(obj, nPos);
}

qint16 SourcePosByFieldName(const cIObject &obj, const QString &strName)
{
    // Converted once, outside the scan; the lambda may hold a reference because findField finishes
    // before wanted goes away.
    const QString wanted = strName.toUpper();
    return sourcePosOf(obj, findField(obj, [&wanted](const DestFieldRec &f) {
        return f.SOURCE_FNAME.toUpper() == wanted;
    }));
}

qint16 SourcePosByCode(const cIObject &obj, const QString &strCode)
{
    return sourcePosOf(
        obj, findField(obj, [&strCode](const DestFieldRec &f) { return f.CODE == strCode; }));
}

QString PropCodeBy(const cIObject &obj, quint8 nItem, const QVariant &vValue)
{
    const qint16 index = findBy(obj, nItem, vValue);
    return index > 0 ? obj.field(index).CODE : QStringLiteral("0");
}

QString SourceFieldRefBy(const cIObject &obj, quint8 nItem, const QVariant &vValue)
{
    const qint16 index = findBy(obj, nItem, vValue);
    if (index <= 0)
        return QString();
    return SourceColumnRefOf(obj, index);
}

QString SourceColumnRefOf(const cIObject &obj, qint16 index)
{
    const DestFieldRec &f = obj.field(index);
    return obj.SourceColumnRef(f.SOURCE_TNAME, f.SOURCE_FNAME);
}

bool IsFKField(const cIObject &obj, qint16 nPos)
{
    const qint16 index = findBySourcePos(obj, nPos);
    return index > 0 && obj.field(index).PRIZNAK == prFK;
}

bool IsKeyField(const cIObject &obj, qint16 nPos)
{
    // Only the first field at nPos decides: if its mark is neither of the two, a later field at
    // the same column is not looked at.
    const qint16 index = findBySourcePos(obj, nPos);
    if (index == 0)
        return false;
    const quint8 mark = obj.field(index).PRIZNAK;
    return mark == prCode || mark == prPK;
}

bool IsKeyField2(const cIObject &obj, qint16 nPos)
{
    return IsKeyField(obj, nPos);
}

bool IsDateRangeField(const cIObject &obj, qint16 nPos)
{
    const qint16 index = findBySourcePos(obj, nPos);
    if (index == 0)
        return false;
    const QString &code = obj.field(index).CODE;
    return code == QStringLiteral("Дата начала") || code == QStringLiteral("Дата окончания");
}
