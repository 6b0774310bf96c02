// Look-ups over the destination fields of a conversion object: which SELECT
// column holds the field with a given mark, code or source field, which code
// belongs to a column, which role a column plays. Each scans fields
// 1..PropertyCount in order and stops at the first match; an object whose
// field list is shorter than its count throws the subscript error.
#pragma once

#include "schema/ciobject.h"

#include <QString>
#include <QVariant>

// SELECT column of the first field marked nRole; 0 when none.
qint16 SourcePosByRole(const cIObject &obj, quint8 nRole);
// The same, among the fields after list position nStart.
qint16 SourcePosByRoleAfter(const cIObject &obj, quint8 nRole, qint16 nStart);
// List position of the first field marked nRole; 0 when none.
qint16 PropIndexByRole(const cIObject &obj, quint8 nRole);
qint16 PropIndexByRoleAfter(const cIObject &obj, quint8 nRole, qint16 nStart);
// List position of the first field at SELECT column nPos; 0 when none.
qint16 PropIndexBySourcePos(const cIObject &obj, qint16 nPos);
// SELECT column of the first field whose source field is strName (ignoring case); 0 when none.
qint16 SourcePosByFieldName(const cIObject &obj, const QString &strName);
// SELECT column of the first field whose destination code is strCode exactly; 0 when none.
qint16 SourcePosByCode(const cIObject &obj, const QString &strCode);

// Destination code of the first field whose SELECT column (nItem 16) or mark
// (nItem 17) equals vValue; "0" when none matches or for any other nItem.
QString PropCodeBy(const cIObject &obj, quint8 nItem, const QVariant &vValue);
// That field's source column as the generated statement names it (table
// qualifier, ".", field: cIObject::SourceColumnRef); empty text when none
// matches or for any other nItem.
QString SourceFieldRefBy(const cIObject &obj, quint8 nItem, const QVariant &vValue);
// The source column of field index as the generated statement names it.
QString SourceColumnRefOf(const cIObject &obj, qint16 index);

// Predicates on the field at SELECT column nPos; False when no field is there.
bool IsFKField(const cIObject &obj, qint16 nPos);        // marked foreign key (3)
bool IsKeyField(const cIObject &obj, qint16 nPos);       // marked CODE (2) or primary key (5)
bool IsKeyField2(const cIObject &obj, qint16 nPos);      // the same as IsKeyField
bool IsDateRangeField(const cIObject &obj, qint16 nPos); // code "Дата начала" or "Дата окончания"
