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
#include <QVariant>

namespace platform { enum class DialectKind; }

namespace engine { class RunContext; }

qint32 FindOperationLink(engine::RunContext &run, const QString &strCode);
qint32 FindOperationLink(const QString &strCode);

QString GetPKNameExt(engine::RunContext &run, const QString &strDictCode, qint16 nOrder);
QString GetPKNameExt(const QString &strDictCode, qint16 nOrder);

namespace engine {

// How a look-up by a key column compares the column with a text value so that
// the column's index serves it and exactly the rows whose column shows that
// text are found: on a whole-number column the canonical text of a number as
// that number (any other text names no row: empty condition), on a text column
// the text itself, on any other column the column's text.
struct KeyComparison {
    QString condition;  // with one marker for value; empty: no row can match
    QVariant value;
    bool text = false;  // value goes as text in the database's code page
};

KeyComparison keyComparison(platform::DialectKind kind, const QString &quotedKey,
                            const QString &keyType, const QString &value);

}  // namespace engine
