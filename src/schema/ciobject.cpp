// Properties, marks, option flags and joins of the conversion object.
//
// The item-coded properties (TableProperty, ObjectProperty, RelatProperty,
// DestProperty) give text items as QString, numeric items as int and flags as
// bool; an item code a property does not know gives an invalid QVariant
// (Empty), and setting it changes nothing. Values set through them are
// converted to the member's type (platform/variantvalue.h), so a value that
// does not fit raises type mismatch or overflow.
#include "schema/ciobject.h"

#include "platform/prompt.h"
#include "platform/variantvalue.h"

using platform::AppError;
using platform::Error;

namespace {

template <typename T>
T &entry(std::vector<T> &list, qint16 index)
{
    if (index < 0 || static_cast<size_t>(index) >= list.size())
        throw AppError(Error::Subscript);
    return list[static_cast<size_t>(index)];
}

template <typename T>
const T &entry(const std::vector<T> &list, qint16 index)
{
    if (index < 0 || static_cast<size_t>(index) >= list.size())
        throw AppError(Error::Subscript);
    return list[static_cast<size_t>(index)];
}

// A list re-dimensioned to 0..n, its content discarded.
template <typename T>
void redimension(std::vector<T> &list, qint32 n)
{
    // Refused before the list is touched: -1 would come out as size 0, and a lower n would wrap to
    // a huge size. An n of 3 gives four elements, 0..3.
    if (n < 0)
        throw AppError(Error::Subscript);
    list.assign(static_cast<size_t>(n) + 1, T());
}

}  // namespace

// Twenty flags, all off; the text grows when setOptions is given a higher flag.
cIObject::cIObject() : m_strOptions(20, QLatin1Char('0')) {}

// --- source tables ---

void cIObject::setCount(qint16 n)
{
    // The list goes first: if redimension throws on a negative n, the count still matches the old
    // list.
    redimension(m_sources, n);
    m_nCount = n;
}

// An unknown item returns before the table index is looked at, so only a known item can throw the
// subscript error.
QVariant cIObject::TableProperty(qint16 table, int item, qint16 field) const
{
    switch (item) {
    case pcSourceItem: return entry(m_sources, table).SOURCE_ITEM;
    case pcFieldName: {
        const QVector<SourceFieldRec> &fields = entry(m_sources, table).Fields;
        // Columns are found by their SF_POS, not by their place in the list, and element 0 is
        // skipped. setTableProperty writes SF_POS equal to the index, so for columns named through
        // it the two agree. A position no column carries gives Empty.
        for (qsizetype i = 1; i < fields.size(); ++i) {
            if (fields[i].SF_POS == field)
                return fields[i].SF_NAME;
        }
        return QVariant();
    }
    case pcFieldCount: {
        const QVector<SourceFieldRec> &fields = entry(m_sources, table).Fields;
        // Element 0 is not a column, so four elements count as 3; the test keeps an unallocated
        // list from giving -1.
        return fields.isEmpty() ? 0 : static_cast<int>(fields.size() - 1);
    }
    case pcSourceDescr: return entry(m_sources, table).SOURCE_DESCR;
    case pcSourceAlias: return entry(m_sources, table).SOURCE_ALIAS;
    case pcFileName: return entry(m_sources, table).FILENAME;
    case pcSourceType: return static_cast<int>(entry(m_sources, table).SOURCE_TYPE);
    case pcSourcePath: return entry(m_sources, table).SOURCE_PATH;
    default: return QVariant();
    }
}

// A failure in here, be it a bad table index or a bad value, ends in a message box, and the caller
// carries on with the item unassigned. setObjectProperty, setRelatProperty and setDestProperty let
// their errors through to the caller instead.
void cIObject::setTableProperty(qint16 table, int item, qint16 field, const QVariant &value)
{
    try {
        switch (item) {
        case pcSourceItem: entry(m_sources, table).SOURCE_ITEM = platform::toText(value); break;
        case pcFieldName: {
            QVector<SourceFieldRec> &fields = entry(m_sources, table).Fields;
            // Naming a column does not lengthen the list, so pcFieldCount has to be set before the
            // names.
            if (field < 0 || field >= fields.size())
                throw AppError(Error::Subscript);
            // Converted before anything is written, so a value that toText refuses leaves both the
            // position and the name of the column as they were.
            const QString name = platform::toText(value);
            fields[field].SF_POS = field;
            fields[field].SF_NAME = name;
            break;
        }
        case pcFieldCount: {
            SourceTableRec &rec = entry(m_sources, table);
            const qint32 n = platform::toInt32(value);
            if (n < 0)
                throw AppError(Error::Subscript);
            if (n > 32767)  // columns are numbered 16-bit
                throw platform::AppError(platform::Error::Overflow);
            // A fresh list replaces the old one, so setting the count drops the names and data
            // types of the columns held, even when the number stays the same.
            rec.Fields = QVector<SourceFieldRec>(n + 1);
            break;
        }
        case pcSourceDescr: entry(m_sources, table).SOURCE_DESCR = platform::toText(value); break;
        case pcSourceAlias: entry(m_sources, table).SOURCE_ALIAS = platform::toText(value); break;
        case pcFileName: entry(m_sources, table).FILENAME = platform::toText(value); break;
        case pcSourceType: {
            SourceTableRec &rec = entry(m_sources, table);
            rec.SOURCE_TYPE = platform::toByte(value);
            break;
        }
        case pcSourcePath: entry(m_sources, table).SOURCE_PATH = platform::toText(value); break;
        default: break;
        }
    } catch (const platform::AppError &error) {
        platform::MsgBox(QStringLiteral("Ошибка присвоения значений свойствам источника.\n")
                             + error.description(),
                         platform::PromptButtons::Ok, platform::PromptIcon::Critical,
                         QStringLiteral("Присвоение свойств источнику"));
    } catch (const std::exception &error) {
        platform::MsgBox(QStringLiteral("Ошибка присвоения значений свойствам источника.\n")
                             + QString::fromLocal8Bit(error.what()),
                         platform::PromptButtons::Ok, platform::PromptIcon::Critical,
                         QStringLiteral("Присвоение свойств источнику"));
    }
}

const SourceTableRec &cIObject::table(qint16 table) const
{
    return entry(m_sources, table);
}

// The reference is valid until setCount replaces the elements. Unlike setTableProperty, a bad
// index throws to the caller here.
SourceTableRec &cIObject::tableRef(qint16 table)
{
    return entry(m_sources, table);
}

// --- destination fields ---

void cIObject::setPropertyCount(qint16 n)
{
    redimension(m_properties, n);
    m_nPropertyCount = n;
}

// Leaves a list with element 0 alone, so index 0 can still be read; the list of a new object has
// no element at all.
void cIObject::ClearProps()
{
    m_nPropertyCount = 0;
    redimension(m_properties, 0);
}

QVariant cIObject::ObjectProperty(qint16 field, int item) const
{
    switch (item) {
    case pcCode: return entry(m_properties, field).CODE;
    case pcDestFName: return entry(m_properties, field).DEST_FNAME;
    case pcDestFType: return entry(m_properties, field).DEST_FTYPE;
    case pcLink: return static_cast<int>(entry(m_properties, field).LINK);
    case pcSourceFName: return entry(m_properties, field).SOURCE_FNAME;
    case pcSourceTName: return entry(m_properties, field).SOURCE_TNAME;
    case pcSourceFPos: return static_cast<int>(entry(m_properties, field).SOURCE_FPOS);
    case pcPriznak: return static_cast<int>(entry(m_properties, field).PRIZNAK);
    case pcVisible: return entry(m_properties, field).VISIBLE;
    default: return QVariant();
    }
}

void cIObject::setObjectProperty(qint16 field, int item, const QVariant &value)
{
    switch (item) {
    case pcCode: entry(m_properties, field).CODE = platform::toText(value); break;
    case pcDestFName: entry(m_properties, field).DEST_FNAME = platform::toText(value); break;
    case pcDestFType: entry(m_properties, field).DEST_FTYPE = platform::toText(value); break;
    case pcLink: {
        // Looking the field up before converting settles which error wins: a bad index gives the
        // subscript error even when the value would not convert either.
        DestFieldRec &rec = entry(m_properties, field);
        rec.LINK = platform::toInt32(value);
        break;
    }
    case pcSourceFName: entry(m_properties, field).SOURCE_FNAME = platform::toText(value); break;
    case pcSourceTName: entry(m_properties, field).SOURCE_TNAME = platform::toText(value); break;
    case pcSourceFPos: {
        DestFieldRec &rec = entry(m_properties, field);
        rec.SOURCE_FPOS = platform::toInt16(value);
        break;
    }
    case pcPriznak: {
        DestFieldRec &rec = entry(m_properties, field);
        const quint8 mark = platform::toByte(value);
        // If field 2 holds prName and field 5 receives it, the loop sets field 2 to prNone before
        // field 5 is marked. The loop may also clear the receiving field itself, so the assignment
        // has to come after it.
        if (mark == prName || mark == prCode) {
            // NAME and CODE belong to one field at most: the new one takes the role.
            for (size_t i = 1; i < m_properties.size(); ++i) {
                if (m_properties[i].PRIZNAK == mark)
                    m_properties[i].PRIZNAK = prNone;
            }
            rec.PRIZNAK = mark;
        } else if ((mark == prFK && rec.PRIZNAK == prPK) || (mark == prPK && rec.PRIZNAK == prFK)) {
            // The two marks combine in either order: prPK (5) followed by prFK (3) gives prPKFK
            // (4). On a field already marked prPKFK, a further prPK or prFK takes the last branch
            // and replaces the combined mark.
            rec.PRIZNAK = prPKFK;
        } else {
            rec.PRIZNAK = mark;
        }
        break;
    }
    case pcVisible: {
        DestFieldRec &rec = entry(m_properties, field);
        rec.VISIBLE = platform::toBool(value);
        break;
    }
    default: break;
    }
}

// Drops the field's mapping but not the field: DEST_FNAME and DEST_FPOS stay, and the list keeps
// its length. CODE and LINK go too unless keepCodeAndLink is set.
void cIObject::ClearProperty(qint16 field, bool keepCodeAndLink)
{
    DestFieldRec &rec = entry(m_properties, field);
    rec.SOURCE_FNAME.clear();
    rec.SOURCE_TNAME.clear();
    rec.DEST_FTYPE.clear();
    rec.SOURCE_FPOS = 0;
    rec.VISIBLE = false;
    rec.PRIZNAK = prNone;
    if (!keepCodeAndLink) {
        rec.CODE.clear();
        rec.LINK = 0;
    }
}

const DestFieldRec &cIObject::field(qint16 field) const
{
    return entry(m_properties, field);
}

// Writing PRIZNAK through this reference skips the rules of setObjectProperty: no other field
// loses prName or prCode, and prPK and prFK are not combined.
DestFieldRec &cIObject::fieldRef(qint16 field)
{
    return entry(m_properties, field);
}

// --- joins ---

QVariant cIObject::RelatProperty(qint16 join, int item) const
{
    switch (item) {
    case pcRelName: return entry(m_relations, join).SREL_NAME;
    case pcRelLTable: return static_cast<int>(entry(m_relations, join).SREL_LTABLE);
    case pcRelRTable: return static_cast<int>(entry(m_relations, join).SREL_RTABLE);
    case pcRelType: return static_cast<int>(entry(m_relations, join).SREL_TYPE);
    case pcRelLField: return static_cast<int>(entry(m_relations, join).SREL_LFIELD);
    case pcRelRField: return static_cast<int>(entry(m_relations, join).SREL_RFIELD);
    default: return QVariant();
    }
}

void cIObject::setRelatProperty(qint16 join, int item, const QVariant &value)
{
    // The numeric items are all qint16 members, so the switch only picks which one, and a single
    // lookup and conversion below serves them all. The text item and unknown items return from
    // inside the switch.
    qint16 RelationRec::*member = nullptr;
    switch (item) {
    case pcRelName: {
        RelationRec &rec = entry(m_relations, join);
        rec.SREL_NAME = platform::toText(value);
        return;
    }
    case pcRelLTable: member = &RelationRec::SREL_LTABLE; break;
    case pcRelRTable: member = &RelationRec::SREL_RTABLE; break;
    case pcRelType: member = &RelationRec::SREL_TYPE; break;
    case pcRelLField: member = &RelationRec::SREL_LFIELD; break;
    case pcRelRField: member = &RelationRec::SREL_RFIELD; break;
    default: return;
    }
    RelationRec &rec = entry(m_relations, join);
    rec.*member = platform::toInt16(value);
}

// A return of 0 has two meanings for the caller: an existing pair is refused silently, while a
// failure shows a message first.
qint16 cIObject::AddRelation(const QString &name, qint16 leftTable, qint16 rightTable,
                             qint16 leftField, qint16 rightField, quint8 joinType)
{
    try {
        for (qint16 i = 1; i <= m_nRelatCount; ++i) {
            const RelationRec &rec = entry(m_relations, i);
            // The order of the tables counts: with a join (1, 2) held, another (1, 2) is refused
            // whatever its fields or type, but (2, 1) is added.
            if (rec.SREL_LTABLE == leftTable && rec.SREL_RTABLE == rightTable)
                return 0;
        }
        if (m_nRelatCount == 32767)
            throw platform::AppError(platform::Error::Overflow);
        const qint16 count = m_nRelatCount + 1;
        // The size follows the count, not the list, which may be longer: with elements 0..9 and a
        // count of 3, the new join lands at 4 and elements 5..9 are dropped.
        m_relations.resize(static_cast<size_t>(count) + 1);  // keeps the joins held
        RelationRec &rec = m_relations[static_cast<size_t>(count)];
        rec.SREL_NAME = name;
        rec.SREL_LTABLE = leftTable;
        rec.SREL_RTABLE = rightTable;
        rec.SREL_LFIELD = leftField;
        rec.SREL_RFIELD = rightField;
        rec.SREL_TYPE = joinType;
        // Raised last, so an exception on the way leaves the old count in force.
        m_nRelatCount = count;
        return count;
    } catch (const std::exception &) {
        platform::MsgBox(QStringLiteral("Erorr relation"));
        return 0;
    }
}

// The number is converted like any integer item: Empty becomes 0 and deletes nothing, while Null
// or text that is no number throws.
void cIObject::DeleteRelation(const QVariant &join)
{
    const qint16 k = platform::toInt16(join);
    // A number outside the joins changes nothing.
    if (k < 1 || k > m_nRelatCount)
        return;
    // setRelatCount can raise the count without lengthening the list. The shift below reads up to
    // element m_nRelatCount, so that element must exist before anything moves.
    if (static_cast<size_t>(m_nRelatCount) >= m_relations.size())
        throw AppError(Error::Subscript);
    // Later joins move down one place and so change their numbers: deleting 2 of 4 turns join 3
    // into 2 and join 4 into 3. Numbers above k that a caller kept are stale afterwards.
    for (qint16 i = k; i < m_nRelatCount; ++i)
        m_relations[static_cast<size_t>(i)] = m_relations[static_cast<size_t>(i) + 1];
    --m_nRelatCount;
    m_relations.resize(static_cast<size_t>(m_nRelatCount) + 1);
}

const RelationRec &cIObject::relation(qint16 join) const
{
    return entry(m_relations, join);
}

RelationRec &cIObject::relationRef(qint16 join)
{
    return entry(m_relations, join);
}

// --- destination item ---

QVariant cIObject::DestProperty(int item) const
{
    // Item codes have meaning only within their own property: 29 is pcDestCode here but
    // pcSourcePath in TableProperty.
    switch (item) {
    case pcDestName: return m_strDestName;
    case pcDestLink: return static_cast<int>(m_lngDestLink);
    case pcDestGroup: return m_strDestGroup;
    case pcDestCode: return m_strDestCode;
    default: return QVariant();
    }
}

// Each member is assigned only after its conversion succeeds, so a value that throws leaves the
// old one in place.
void cIObject::setDestProperty(int item, const QVariant &value)
{
    switch (item) {
    case pcDestName: m_strDestName = platform::toText(value); break;
    case pcDestLink: m_lngDestLink = platform::toInt32(value); break;
    case pcDestGroup: m_strDestGroup = platform::toText(value); break;
    case pcDestCode: m_strDestCode = platform::toText(value); break;
    default: break;
    }
}

// --- options and the rest ---

bool cIObject::Options(qint16 flag) const
{
    if (flag < 1)
        throw platform::AppError(platform::Error::InvalidArgument);
    // Past the end of the text mid() gives an empty string, so a flag beyond the stored length
    // reads as off.
    return m_strOptions.mid(flag - 1, 1) == QLatin1String("1");
}

void cIObject::setOptions(qint16 flag, bool on)
{
    if (flag < 1)
        throw platform::AppError(platform::Error::InvalidArgument);
    // A short text is padded with "0" so that the flag lands at its own position.
    QString options = m_strOptions;
    // left() cannot return more than there is, so without padding a high flag would land too
    // early. With 20 characters, flag 23 is padded to 22 and its digit becomes the 23rd.
    if (options.size() < flag - 1)
        options = options.leftJustified(flag - 1, QLatin1Char('0'));
    // One character is replaced and the text after it is kept, so the other flags do not move.
    // Switching a flag off beyond the end still lengthens the text.
    m_strOptions = options.left(flag - 1) + (on ? QLatin1Char('1') : QLatin1Char('0'))
                   + options.mid(flag);
}

// Replaces both numbers together, whereas setActiveSource changes the first and leaves the second
// as it was.
void cIObject::SetActiveTable(qint16 table, qint16 second)
{
    m_nActiveSource = table;
    m_nSecondActive = second;
}
