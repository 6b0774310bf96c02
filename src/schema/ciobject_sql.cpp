// SQL generator of the conversion object: the SELECT list from the mapping
// grid (output-flagged fields in grid order, each under its caption) and the
// FROM clause as one tree of JOINs grown from the table that is no join's
// right side. Nothing is stored until the whole statement has been built.
// A DBF table whose name is no plain identifier is quoted in FROM and gets an
// identifier alias, since FoxPro SQL qualifies columns by identifiers only.
#include "schema/ciobject.h"

#include "platform/apperror.h"
#include "platform/prompt.h"
#include "schema/mappinggrid.h"

#include <QSet>

namespace {

const QString kGeneratorTitle = QStringLiteral("Генератор SQL");
const QString kUnconnectedTables =
    QStringLiteral("Недопустимо использование несвязанных таблиц источника");
const QString kAmbiguousJoinTypes =
    QStringLiteral("Неоднозначность типов присоединений к одной таблице");
// MakeStrSQL recognises this failure by its number, with kObjectErrorBase added, and shows it as a
// message. Change it only through this constant so that the throwing and the catching side stay
// equal.
constexpr int kErrAmbiguousJoinTypes = 301;

// Words that cannot stand unquoted as a table name or alias.
bool isReservedWord(const QString &name)
{
    // The lookup converts the name to upper case first, so a word added here has to be written in
    // capitals or it will never match.
    static const QSet<QString> words = {
        QStringLiteral("ALL"),     QStringLiteral("ALTER"),      QStringLiteral("AND"),
        QStringLiteral("AS"),      QStringLiteral("BETWEEN"),    QStringLiteral("BY"),
        QStringLiteral("CASE"),    QStringLiteral("CHECK"),      QStringLiteral("COLUMN"),
        QStringLiteral("CONSTRAINT"), QStringLiteral("CREATE"),  QStringLiteral("CROSS"),
        QStringLiteral("DEFAULT"), QStringLiteral("DELETE"),     QStringLiteral("DISTINCT"),
        QStringLiteral("DROP"),    QStringLiteral("ELSE"),       QStringLiteral("END"),
        QStringLiteral("EXISTS"),  QStringLiteral("FOREIGN"),    QStringLiteral("FROM"),
        QStringLiteral("FULL"),    QStringLiteral("GROUP"),      QStringLiteral("HAVING"),
        QStringLiteral("IN"),      QStringLiteral("INDEX"),      QStringLiteral("INNER"),
        QStringLiteral("INSERT"),  QStringLiteral("INTO"),       QStringLiteral("IS"),
        QStringLiteral("JOIN"),    QStringLiteral("KEY"),        QStringLiteral("LEFT"),
        QStringLiteral("LIKE"),    QStringLiteral("NOT"),        QStringLiteral("NULL"),
        QStringLiteral("ON"),      QStringLiteral("OR"),         QStringLiteral("ORDER"),
        QStringLiteral("OUTER"),   QStringLiteral("PRIMARY"),    QStringLiteral("REFERENCES"),
        QStringLiteral("RIGHT"),   QStringLiteral("SELECT"),     QStringLiteral("SET"),
        QStringLiteral("TABLE"),   QStringLiteral("THEN"),       QStringLiteral("TO"),
        QStringLiteral("UNION"),   QStringLiteral("UNIQUE"),     QStringLiteral("UPDATE"),
        QStringLiteral("USER"),    QStringLiteral("VALUES"),     QStringLiteral("WHEN"),
        QStringLiteral("WHERE"),
    };
    return words.contains(name.toUpper());
}

// A name that every dialect reads as one identifier without quotes.
bool isPlainIdentifier(const QString &name)
{
    // The first character has to be a letter or an underscore, so "2019" and an empty name fail.
    // Letters of any alphabet pass, Cyrillic included, and a reserved word is refused at the end
    // whatever its case.
    if (name.isEmpty() || !(name.at(0).isLetter() || name.at(0) == QLatin1Char('_')))
        return false;
    for (const QChar ch : name) {
        if (!(ch.isLetterOrNumber() || ch == QLatin1Char('_')))
            return false;
    }
    return !isReservedWord(name);
}

// A DBF table name in the FROM clause: FoxPro takes a name that is no
// identifier as a quoted file name.
QString quotedTableName(const QString &name)
{
    // Inner quotes are doubled before the outer ones are added: a"b becomes "a""b".
    QString inner = name;
    inner.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + inner + QLatin1Char('"');
}

// An identifier standing for a DBF table whose name or alias is none: FoxPro
// cannot qualify a column with a quoted name, so such a table gets an alias.
QString identifierFor(const QString &name)
{
    // Turns "my-goods 1" into "my_goods_1", "2019" into "_2019" and "order" into "order_". The
    // reserved word test comes last because it has to judge the finished text.
    QString id;
    for (const QChar ch : name)
        id += ch.isLetterOrNumber() || ch == QLatin1Char('_') ? ch : QLatin1Char('_');
    if (id.isEmpty() || id.at(0).isDigit())
        id.prepend(QLatin1Char('_'));
    if (isReservedWord(id))
        id += QLatin1Char('_');
    return id;
}

// A name on the source SQL Server: each dotted part that is no plain identifier
// goes in brackets ("]" doubled); plain names stay as they are.
QString serverName(const QString &name)
{
    // "dbo.my goods" becomes "dbo.[my goods]". Empty parts are kept, so "base..goods" retains both
    // dots, and a part already in brackets is not wrapped a second time.
    QStringList parts = name.split(QLatin1Char('.'));
    for (QString &part : parts) {
        if (part.isEmpty() || isPlainIdentifier(part)
            || (part.size() > 1 && part.startsWith(QLatin1Char('['))
                && part.endsWith(QLatin1Char(']'))))
            continue;
        // Doubling has to come before wrapping, or the closing bracket added by the next line
        // would be doubled too.
        part.replace(QLatin1Char(']'), QStringLiteral("]]"));
        part = QLatin1Char('[') + part + QLatin1Char(']');
    }
    return parts.join(QLatin1Char('.'));
}

// A column of a source table as the statement names it.
QString columnText(const SourceTableRec &table, const QString &column)
{
    // A column name is one identifier and is not split at dots as serverName does: "a.b" on the
    // server becomes "[a.b]". Columns of other source types are returned untouched.
    if (table.SOURCE_TYPE != stSqlServer || column.isEmpty() || isPlainIdentifier(column))
        return column;
    QString escaped = column;
    escaped.replace(QLatin1Char(']'), QStringLiteral("]]"));
    return QLatin1Char('[') + escaped + QLatin1Char(']');
}

// SF_NAME of the column numbered pos; empty text when no column has that number.
QString columnName(const SourceTableRec &table, qint16 pos)
{
    // The search goes by SF_POS and not by index, and begins at 1 because element 0 is a blank
    // filler.
    for (size_t i = 1; i < static_cast<size_t>(table.Fields.size()); ++i) {
        if (table.Fields.at(i).SF_POS == pos)
            return table.Fields.at(i).SF_NAME;
    }
    return QString();
}

}  // namespace

// Tables keep their plain names; only a DBF table whose name (or alias)
// is no plain identifier is quoted in FROM and goes by an identifier alias.
QString cIObject::TableText(qint16 table) const
{
    const SourceTableRec &rec = this->table(table);
    if (rec.SOURCE_TYPE != stDbf) {
        const QString item = rec.SOURCE_TYPE == stSqlServer ? serverName(rec.SOURCE_ITEM)
                                                            : rec.SOURCE_ITEM;
        if (rec.SOURCE_ALIAS.isEmpty())
            return item;
        const QString alias = rec.SOURCE_TYPE == stSqlServer ? serverName(rec.SOURCE_ALIAS)
                                                             : rec.SOURCE_ALIAS;
        return item + QStringLiteral(" AS ") + alias;
    }
    const QString item = isPlainIdentifier(rec.SOURCE_ITEM) ? rec.SOURCE_ITEM
                                                            : quotedTableName(rec.SOURCE_ITEM);
    // The alias written into FROM is the very text TableQualifier gives for column references, so
    // both parts of the statement name the table alike. A DBF table "2019" without alias gives
    // "2019" AS _2019, with the quotes around the first name only.
    const QString qualifier = TableQualifier(table);
    if (rec.SOURCE_ALIAS.isEmpty() && qualifier == rec.SOURCE_ITEM)
        return item;
    return item + QStringLiteral(" AS ") + qualifier;
}

// Gives the name that stands before the dot in the SELECT list and the ON conditions. It has to
// agree with what TableText declares in FROM, so a change to the naming rules concerns both
// methods.
QString cIObject::TableQualifier(qint16 table) const
{
    const SourceTableRec &rec = this->table(table);
    const QString name = rec.SOURCE_ALIAS.isEmpty() ? rec.SOURCE_ITEM : rec.SOURCE_ALIAS;
    if (rec.SOURCE_TYPE != stDbf) {
        if (rec.SOURCE_TYPE != stSqlServer)
            return name;
        return serverName(name);
    }
    if (isPlainIdentifier(name))
        return name;
    QString id = identifierFor(name);
    // The made-up identifier may equal the name another table already goes by, so the table number
    // is then appended: with "my-goods" as table 3 and another table called MY_GOODS the result is
    // my_goods_3.
    for (qint16 t = 1; t <= Count(); ++t) {
        const SourceTableRec &other = this->table(t);
        const QString otherName = other.SOURCE_ALIAS.isEmpty() ? other.SOURCE_ITEM
                                                               : other.SOURCE_ALIAS;
        if (t != table && otherName.compare(id, Qt::CaseInsensitive) == 0) {
            id += QLatin1Char('_') + QString::number(table);
            break;
        }
    }
    return id;
}

// MakeStrSELECT runs first and leaves its choice of columns in m_selectColumns. The field records
// and the full statement are updated only after FROM has been built, so the early returns leave
// both as they were.
void cIObject::MakeStrSQL(const MappingGrid &grid)
{
    // A tree over n tables has n - 1 relations, so three tables need two. The count alone does not
    // prove that they connect all tables, which MakeStrFROM finds out later; without tables the
    // test fails too.
    if (RelatCount() != Count() - 1) {
        platform::MsgBox(kUnconnectedTables, platform::PromptButtons::Ok,
                         platform::PromptIcon::Critical, kGeneratorTitle);
        return;
    }
    m_strSELECT = MakeStrSELECT(grid);
    std::optional<QString> from;
    try {
        from = MakeStrFROM();
    } catch (const platform::AppError &error) {
        // Only the ambiguous join type is turned into a message here; other application errors go
        // on to the caller.
        if (error.number() != platform::kObjectErrorBase + kErrAmbiguousJoinTypes)
            throw;
        platform::MsgBox(error.description());
        return;
    }
    if (!from) {
        platform::MsgBox(kUnconnectedTables, platform::PromptButtons::Ok,
                         platform::PromptIcon::Critical, kGeneratorTitle);
        return;
    }
    m_strFROM = QStringLiteral(" FROM ") + *from;

    // Element i belongs to field i, with element 0 as filler. A field left out of the output keeps
    // its source names, but its SOURCE_FPOS is still overwritten, so no position from an earlier
    // run remains.
    for (qint16 i = 1; i < static_cast<qint16>(m_selectColumns.size()); ++i) {
        const SelectColumn &column = m_selectColumns.at(i);
        DestFieldRec &rec = fieldRef(i);
        if (column.output) {
            rec.SOURCE_FNAME = column.sourceField;
            rec.SOURCE_TNAME = column.sourceTable;
        }
        rec.SOURCE_FPOS = column.position;
    }
    setSQL(m_strSELECT + m_strFROM);
}

// Each output field adds a piece such as GOODS.NAME  AS 'Caption' , to the list. Positions count
// output fields only: if field 2 of three is hidden, fields 1 and 3 get positions 1 and 2.
QString cIObject::MakeStrSELECT(const MappingGrid &grid)
{
    QString text = QStringLiteral("SELECT ");
    qint16 column = 1;
    const qint16 n = PropertyCount();
    // Resets the choices of the previous run, so that a field skipped below does not keep an old
    // entry.
    m_selectColumns.assign(static_cast<size_t>(n) + 1, SelectColumn());
    for (qint16 i = 1; i <= n; ++i) {
        const QString source = grid.TextMatrix(i, 1);
        if (source.isEmpty() || !field(i).VISIBLE)
            continue;
        const QString tableName = grid.TextMatrix(i, 2);
        QString caption = grid.TextMatrix(i, 0);
        // The caption stands between single quotes in the statement, so a quote inside it has to
        // be doubled.
        caption.replace(QLatin1Char('\''), QStringLiteral("''"));
        text += SourceColumnRef(tableName, source);
        text += QStringLiteral("  AS '") + caption + QStringLiteral("' , ");
        m_selectColumns[i] = SelectColumn{true, source, tableName, column};
        ++column;
    }
    // Removes the last comma and the space after it. Without the test, a list with no output
    // fields would lose the end of the word SELECT instead.
    if (column > 1)
        text.chop(2);
    return text;
}

// The grid holds the name shown to the user, that is the alias or else the table name, and it is
// translated here into the qualifier valid in the statement. Without a table name the source text
// goes in as it stands, and a name that fits no table is used unchanged.
QString cIObject::SourceColumnRef(const QString &tableName, const QString &source) const
{
    if (tableName.isEmpty())
        return source;
    for (qint16 t = 1; t <= Count(); ++t) {
        const SourceTableRec &rec = table(t);
        const QString shown = rec.SOURCE_ALIAS.isEmpty() ? rec.SOURCE_ITEM : rec.SOURCE_ALIAS;
        if (shown == tableName)
            return TableQualifier(t) + QLatin1Char('.') + sourceColumnText(tableName, source);
    }
    return tableName + QLatin1Char('.') + source;
}

// A grid's source text under a table: a column of a server table whose name is no
// plain identifier is bracketed; expressions and DBF columns stay as written.
QString cIObject::sourceColumnText(const QString &tableName, const QString &source) const
{
    for (qint16 t = 1; t <= Count(); ++t) {
        const SourceTableRec &rec = table(t);
        const QString shown = rec.SOURCE_ALIAS.isEmpty() ? rec.SOURCE_ITEM : rec.SOURCE_ALIAS;
        if (shown != tableName || rec.SOURCE_TYPE != stSqlServer)
            continue;
        // Only a text equal to a known column name is treated as a column. Anything else is taken
        // for an expression, where brackets around the whole would make it a single name.
        for (size_t i = 1; i < static_cast<size_t>(rec.Fields.size()); ++i) {
            if (rec.Fields.at(i).SF_NAME == source)
                return columnText(rec, source);
        }
        return source;
    }
    return source;
}

// Grows the clause from the root, wrapping what exists with each join. For A related to B and B to
// C it goes from A to A JOIN B ON ... and then to (A JOIN B ON ...) JOIN C ON ...; an empty result
// means there is no root or some table cannot be reached.
std::optional<QString> cIObject::MakeStrFROM()
{
    m_union.assign(1, 0);
    const qint16 root = FindLeftTable();
    if (root == 0)
        return std::nullopt;
    AddToUnion(root);
    QString from = TableText(root);
    // One pass may not be enough: with A related to C and C to B, the first pass skips B and joins
    // C, the second joins B. A pass that joins nothing ends the search, as it would otherwise
    // repeat forever.
    while (static_cast<qint16>(m_union.size() - 1) < Count()) {
        bool joined = false;
        for (qint16 t = 1; t <= Count(); ++t) {
            if (IsInUnion(t) || !DefineRelWithUnion(t))
                continue;
            // The order matters: DefineRelWithUnion has just left the relations of t in m_join and
            // its side in m_bRightSide, which MakeJOINString reads. The table enters the union
            // only afterwards, because the brackets depend on the union's size before the join.
            from = MakeJOINString(from, t);
            AddToUnion(t);
            joined = true;
        }
        if (!joined)
            return std::nullopt;
    }
    return from;
}

// Returns the first table that is on the right of no relation, or 0 when every table is, as in a
// ring of relations.
qint16 cIObject::FindLeftTable()
{
    for (qint16 t = 1; t <= Count(); ++t) {
        if (GetLeftTableNumber(t) == 0)
            return t;
    }
    return 0;
}

// The result is the number of relations with this table on their right side, not the number of a
// table.
qint16 cIObject::GetLeftTableNumber(qint16 table)
{
    qint16 count = 0;
    for (qint16 j = 1; j <= RelatCount(); ++j) {
        if (relation(j).SREL_RTABLE == table)
            ++count;
    }
    return count;
}

// Element 0 is a filler, so the index returned is also the number of tables joined so far.
qint16 cIObject::AddToUnion(qint16 table)
{
    if (m_union.empty())
        m_union.push_back(0);
    m_union.push_back(table);
    return static_cast<qint16>(m_union.size() - 1);
}

qint16 cIObject::AddToJoin(qint16 join)
{
    if (m_join.empty())
        m_join.push_back(0);
    m_join.push_back(join);
    return static_cast<qint16>(m_join.size() - 1);
}

bool cIObject::IsInUnion(qint16 table)
{
    for (size_t i = 1; i < m_union.size(); ++i) {
        if (m_union.at(i) == table)
            return true;
    }
    return false;
}

// Collects every relation between this table and those already joined, since all of them have to
// go into one ON condition. It starts m_join and m_bRightSide afresh, so their contents describe
// only the table asked about last.
bool cIObject::DefineRelWithUnion(qint16 table)
{
    m_join.assign(1, 0);
    m_bRightSide = false;
    for (qint16 j = 1; j <= RelatCount(); ++j) {
        const RelationRec &rel = relation(j);
        if (rel.SREL_LTABLE == table && IsInUnion(rel.SREL_RTABLE)) {
            AddToJoin(j);
        } else if (rel.SREL_RTABLE == table && IsInUnion(rel.SREL_LTABLE)) {
            AddToJoin(j);
            m_bRightSide = true;
        }
    }
    // The filler alone makes the size 1, so a larger size means that at least one relation was
    // found.
    return m_join.size() > 1;
}

QString cIObject::MakeJOINString(QString &from, qint16 table)
{
    const QString tableText = TableText(table);
    const QString left = m_union.size() - 1 > 1 ? QLatin1Char('(') + from + QLatin1Char(')')
                                                : from;
    // One join has a single keyword, so all relations that tie this table to the union must have
    // the type of the first. A mixture raises the error that MakeStrSQL shows to the user.
    const qint16 joinType = relation(m_join.at(1)).SREL_TYPE;
    for (size_t k = 2; k < m_join.size(); ++k) {
        if (relation(m_join.at(k)).SREL_TYPE != joinType)
            throw platform::AppError::application(kErrAmbiguousJoinTypes, kGeneratorTitle,
                                                  kAmbiguousJoinTypes);
    }
    const QString keyword = CJoinStr(static_cast<quint8>(joinType));
    // LEFT and RIGHT depend on the order of the operands, so each table stays on the side its
    // relation gives it. If new table C is the left side, the text becomes C LEFT JOIN (A INNER
    // JOIN B ON ...).
    const QString joinText = m_bRightSide ? left + keyword + tableText
                                          : tableText + keyword + left;

    QStringList conditions;
    for (size_t k = 1; k < m_join.size(); ++k) {
        const RelationRec &rel = relation(m_join.at(k));
        const SourceTableRec &leftTable = this->table(rel.SREL_LTABLE);
        const SourceTableRec &rightTable = this->table(rel.SREL_RTABLE);
        // Each condition follows the relation's own left and right tables, whichever of them is
        // being added now.
        conditions << TableQualifier(rel.SREL_LTABLE) + QLatin1Char('.')
                          + columnText(leftTable, columnName(leftTable, rel.SREL_LFIELD))
                          + QStringLiteral(" = ") + TableQualifier(rel.SREL_RTABLE)
                          + QLatin1Char('.')
                          + columnText(rightTable, columnName(rightTable, rel.SREL_RFIELD));
    }
    QString on;
    // A single condition stays bare; two become (A.X = B.X) AND (A.Y = B.Y).
    if (conditions.size() == 1) {
        on = conditions.first();
    } else {
        for (QString &condition : conditions)
            condition = QLatin1Char('(') + condition + QLatin1Char(')');
        on = conditions.join(QStringLiteral(" AND "));
    }
    return joinText + QStringLiteral(" ON ") + on;
}

// The keywords carry their own spaces because MakeJOINString puts them directly between the two
// operands.
QString cIObject::CJoinStr(quint8 joinType)
{
    switch (joinType) {
    case 1:
        return QStringLiteral(" INNER JOIN ");
    case 2:
        return QStringLiteral(" LEFT JOIN ");
    case 3:
        return QStringLiteral(" RIGHT JOIN ");
    default:
        return QString();
    }
}
