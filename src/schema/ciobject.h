// cIObject: one conversion object of a schema - its destination item, source
// tables with their columns, joins, destination fields with their mappings and
// marks, SELECT statement, mode, priority, option flags and diagram box.
//
// Lists keep the 1-based numbering of the schema file and the callers: a list
// of n entries has indices 0..n with element 0 left empty. A list never
// allocated (a new object) counts as empty, but reading an entry of it, like
// any index outside the allocated list, throws the subscript error.
//
// The members are implemented in several files: ciobject.cpp (properties,
// marks, options, joins), ciobject_sources.cpp (source tables),
// ciobject_destitem.cpp (field sets, ShowProp), ciobject_sql.cpp (SQL generator).
#pragma once

#include "schema/destkind.h"

#include <QString>
#include <QVariant>
#include <QVector>
#include <optional>
#include <vector>

class MappingGrid;
class SourceFramesPort;
namespace platform { class Recordset; }

// Item numbers of the indexed properties.
enum PropCode : int {
    // TableProperty
    pcSourceItem = 2,
    pcFieldName = 3,
    pcFieldCount = 4,
    pcSourceDescr = 6,
    pcSourceAlias = 7,
    pcFileName = 8,
    pcSourceType = 9,
    pcSourcePath = 29,
    // ObjectProperty
    pcCode = 10,
    pcDestFName = 11,
    pcDestFType = 12,
    pcLink = 13,
    pcSourceFName = 14,
    pcSourceTName = 15,
    pcSourceFPos = 16,
    pcPriznak = 17,
    pcVisible = 18,
    // RelatProperty
    pcRelName = 19,
    pcRelLTable = 20,
    pcRelRTable = 21,
    pcRelType = 22,
    pcRelLField = 23,
    pcRelRField = 24,
    // DestProperty
    pcDestName = 25,
    pcDestLink = 26,
    pcDestGroup = 27,
    pcDestCode = 29,
};

// Field marks (PRIZNAK).
enum Priznak : quint8 {
    prNone = 0, prName = 1, prCode = 2, prFK = 3, prPKFK = 4, prPK = 5, prObject = 6
};

// Source types (SOURCE_TYPE), indices of SourceTypes.
enum SourceType : quint8 { stDbf = 1, stSqlServer = 2 };

struct SourceFieldRec {
    qint16 SF_POS = 0;
    QString SF_NAME;
    QString SF_DATATYPE;
};

struct SourceTableRec {
    qint16 SOURCE_POS = 0;
    QString FILENAME;
    QString SOURCE_ITEM;
    QString SOURCE_ALIAS;
    QString SOURCE_PATH;
    QVector<SourceFieldRec> Fields;  // 0..n, element 0 empty; unallocated when empty
    QString SOURCE_DESCR;
    quint8 SOURCE_TYPE = 0;
};

struct DestFieldRec {
    qint16 DEST_FPOS = 0;
    QString DEST_FNAME;
    QString DEST_FTYPE;
    QString CODE;
    qint32 LINK = 0;
    QString SOURCE_FNAME;
    QString SOURCE_TNAME;
    qint16 SOURCE_FPOS = 0;
    bool VISIBLE = false;
    quint8 PRIZNAK = 0;
};

struct RelationRec {
    QString SREL_NAME;
    qint16 SREL_LTABLE = 0;
    qint16 SREL_RTABLE = 0;
    qint16 SREL_LFIELD = 0;
    qint16 SREL_RFIELD = 0;
    qint16 SREL_TYPE = 0;
    qint16 Done = 0;
};

// The conversion mode of an object, stored as CMode.
enum class ObjectMode : quint8 {
    ClearThenAdd = 0,  // the destination item is cleared, then the rows are added
    Add = 1,
    Update = 2,
};

class cIObject {
public:
    cIObject();

    // --- plain properties of the conversion object ---
    qint16 Count() const { return m_nCount; }
    void setCount(qint16 n);  // re-dimensions the table list to 0..n, discarding it

    // Item-coded access: text items as QString, numbers as int, flags as bool; an
    // unknown item gives an invalid QVariant and its let changes nothing.
    QVariant TableProperty(qint16 table, int item, qint16 field = 0) const;
    void setTableProperty(qint16 table, int item, qint16 field, const QVariant &value);

    QString ObjectName() const { return m_strObjectName; }
    void setObjectName(const QString &name) { m_strObjectName = name; }

    QString SQL() const { return m_strSQL; }
    void setSQL(const QString &sql) { m_strSQL = sql; }

    // Folder of SOURCE_PATH of the last source table, without a trailing separator.
    QString TableLocation() const;

    qint16 PropertyCount() const { return m_nPropertyCount; }
    void setPropertyCount(qint16 n);  // re-dimensions the field list to 0..n, discarding it

    QVariant ObjectProperty(qint16 field, int item) const;
    void setObjectProperty(qint16 field, int item, const QVariant &value);

    QVariant RelatProperty(qint16 join, int item) const;
    void setRelatProperty(qint16 join, int item, const QVariant &value);

    qint16 RelatCount() const { return m_nRelatCount; }
    void setRelatCount(qint16 n) { m_nRelatCount = n; }  // the list keeps its size and content

    bool InDiagramma() const { return m_bInDiagramma; }
    void setInDiagramma(bool value) { m_bInDiagramma = value; }
    float Left() const { return m_sngLeft; }
    void setLeft(float value) { m_sngLeft = value; }
    float Top() const { return m_sngTop; }
    void setTop(float value) { m_sngTop = value; }
    quint8 Status() const { return m_nStatus; }
    void setStatus(quint8 value) { m_nStatus = value; }
    qint16 ActiveSource() const { return m_nActiveSource; }
    void setActiveSource(qint16 value) { m_nActiveSource = value; }

    QVariant DestProperty(int item) const;
    void setDestProperty(int item, const QVariant &value);

    QString Description() const { return m_strDescription; }
    void setDescription(const QString &text) { m_strDescription = text; }
    quint8 CMode() const { return m_nCMode; }
    void setCMode(quint8 mode) { m_nCMode = mode; }
    // CMode as the named mode (a stored value outside them is none of them).
    ObjectMode Mode() const { return ObjectMode(m_nCMode); }
    qint16 CPriority() const { return m_nCPriority; }
    void setCPriority(qint16 priority) { m_nCPriority = priority; }
    QString Location() const { return m_strLocation; }
    void setLocation(const QString &location) { m_strLocation = location; }

    // Flag n (from 1) of OptionsStr; n below 1 throws the invalid-argument error.
    bool Options(qint16 flag) const;
    void setOptions(qint16 flag, bool on);
    QString OptionsStr() const { return m_strOptions; }
    void setOptionsStr(const QString &options) { m_strOptions = options; }

    // --- joins ---
    // The new number of joins, or 0 when the ordered pair (left, right) exists already.
    qint16 AddRelation(const QString &name, qint16 leftTable, qint16 rightTable,
                       qint16 leftField, qint16 rightField, quint8 joinType);
    void DeleteRelation(const QVariant &join);

    void ClearProperty(qint16 field, bool keepCodeAndLink);
    void SetActiveTable(qint16 table, qint16 second);

    // --- source tables (ciobject_sources.cpp) ---
    void AddTable(QString &path, const QString &typeCaption, const QString &tableName);
    void RemoveSource(qint16 table);
    void ShowTable(qint16 table, qint16 control, SourceFramesPort &frames);

    // --- destination item and field sets (ciobject_destitem.cpp) ---
    void setPropSource(platform::Recordset &rs);
    void ShowProp(MappingGrid &grid) const;
    void AddFaceMapProp();
    void AddDocProp();
    void AddStaffProp();
    void AddAccountsProp();
    void AddGProvProp();
    void AddRestProp();

    // --- SQL generator (ciobject_sql.cpp) ---
    // Builds the SELECT statement into SQL and numbers the output fields. SQL and the
    // fields' SOURCE_FNAME / SOURCE_TNAME / SOURCE_FPOS change together, only when the
    // whole statement was built; a refusal shows its message and changes nothing.
    void MakeStrSQL(const MappingGrid &grid);
    // The SELECT part; the field mappings it found wait in m_selectColumns for MakeStrSQL.
    QString MakeStrSELECT(const MappingGrid &grid);
    // A source column as the generated statement names it: tableName (a table's
    // alias or name, as the mapping grid shows it) becomes that table's qualifier
    // in the statement, then "." and the column (bracketed for a server table
    // when it must be); the source alone when tableName is empty. A tableName no
    // source table shows stays as it is.
    QString SourceColumnRef(const QString &tableName, const QString &source) const;
    // The FROM part; nullopt when some table is not joined to the root. Join types that
    // differ among the joins linking one table throw application error 301.
    std::optional<QString> MakeStrFROM();
    qint16 FindLeftTable();
    qint16 GetLeftTableNumber(qint16 table);
    qint16 AddToUnion(qint16 table);
    qint16 AddToJoin(qint16 join);
    bool IsInUnion(qint16 table);
    bool DefineRelWithUnion(qint16 table);
    QString MakeJOINString(QString &from, qint16 table);
    QString CJoinStr(quint8 joinType);

    // Direct, typed access for the schema file code and the editors.
    const SourceTableRec &table(qint16 table) const;
    SourceTableRec &tableRef(qint16 table);
    const DestFieldRec &field(qint16 field) const;
    DestFieldRec &fieldRef(qint16 field);
    const RelationRec &relation(qint16 join) const;
    RelationRec &relationRef(qint16 join);

private:
    void ClearProps();
    // Appends one destination field (ciobject_destitem.cpp); a fixed field gets its
    // number in the list as DEST_FPOS, a described one 0.
    void AppendProp(const QString &caption, const QString &code, qint32 link, bool fixedField);
    void FillFieldList(qint16 table, SourceFramesPort &frames, qint16 control);
    void MakeAlias(const QString &tableName, QString &alias, bool &found);
    qint16 NextAliasNumber(const QString &alias);

    std::vector<SourceTableRec> m_sources;    // 0..Count; empty vector: unallocated
    std::vector<DestFieldRec> m_properties;   // 0..PropertyCount
    std::vector<RelationRec> m_relations;     // 0..RelatCount (may be larger)
    qint16 m_nCount = 0;
    qint16 m_nActiveSource = 0;
    qint32 m_lngDestLink = 0;
    QString m_strDestCode;
    QString m_strObjectName;
    QString m_strDestName;
    QString m_strDescription;
    QString m_strDestGroup;
    QString m_strLocation;
    qint16 m_nRelatCount = 0;
    qint16 m_nPropertyCount = 0;
    bool m_bInDiagramma = false;
    float m_sngLeft = 0;
    float m_sngTop = 0;
    quint8 m_nStatus = 0;
    quint8 m_nCMode = 0;
    qint16 m_nCPriority = 0;
    QString m_strOptions;
    QString m_strSQL;
    qint16 m_nSecondActive = 0;

    // SQL generator work members.
    struct SelectColumn {
        bool output = false;  // in the SELECT list: the mapping below is stored
        QString sourceField;
        QString sourceTable;
        qint16 position = 0;
    };
    QString TableText(qint16 table) const;
    QString TableQualifier(qint16 table) const;
    QString sourceColumnText(const QString &tableName, const QString &source) const;
    QString m_strSELECT;
    QString m_strFROM;
    std::vector<qint16> m_union;  // joined tables, element 0 empty
    std::vector<qint16> m_join;   // join candidates, element 0 empty
    bool m_bRightSide = false;
    std::vector<SelectColumn> m_selectColumns;  // per field 1..n, element 0 empty
};
