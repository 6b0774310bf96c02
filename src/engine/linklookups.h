// Look-ups of destination records that are not members of cConvert:
//   FindOperationLink(code)   LINK of the first PAYS row with that code, 0 when
//                             none; logs what it looks for and whether it was found.
//   GetPKNameExt(dict, n)     code of the edit field with order number n of the
//                             dictionary coded dict; empty text when none or on failure.
#pragma once

#include <QString>

qint32 FindOperationLink(const QString &strCode);

QString GetPKNameExt(const QString &strDictCode, qint16 nOrder);
