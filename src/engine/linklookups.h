// Look-ups of destination records that are not members of cConvert:
//   FindOperationLink(code)   LINK of the first PAYS row with that code, 0 when
//                             none; logs what it looks for and whether it was found.
//   GetPKNameExt(dict, n)     code of the edit field with order number n of the
//                             dictionary coded dict; empty text when none or on failure.
//
// While a routine converts an object, what depends only on the referenced
// object is asked of the destination once and remembered in the object's run
// (RunContext::lookups), handed to the look-up: the code GetPKNameExt gives and
// the key column GetLinkFromSQLTable reads by. A failed look-up is not
// remembered, so it is asked (and told) again. Called outside a routine, a
// look-up makes a run of its own for the call and remembers nothing.
#pragma once

#include <QString>

namespace engine { class RunContext; }

qint32 FindOperationLink(engine::RunContext &run, const QString &strCode);
qint32 FindOperationLink(const QString &strCode);

QString GetPKNameExt(engine::RunContext &run, const QString &strDictCode, qint16 nOrder);
QString GetPKNameExt(const QString &strDictCode, qint16 nOrder);
