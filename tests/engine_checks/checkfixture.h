// Fixtures of the check tests: a DBF folder with a table of unique codes (U)
// and one with a repeated code (D), and conversion objects reading them with
// CODE and NAME mapped to SELECT columns 1 and 2.
#pragma once

#include "dbf/dbffile.h"
#include "schema/ciobject.h"
#include "schema/decl.h"
#include "schema/objects.h"

#include <QTemporaryDir>
#include <memory>

namespace checkfixture {

inline platform::DbfField field(const char *name, char type, int length)
{
    platform::DbfField f;
    f.name = QString::fromLatin1(name);
    f.type = type;
    f.length = length;
    return f;
}

inline void writeTable(const QString &path, const QVector<QVector<QVariant>> &rows)
{
    platform::DbfFile::create(path, {field("CODE", 'C', 10), field("NAME", 'C', 20)}, 0xC9);
    platform::DbfFile file;
    file.open(path);
    QVector<QByteArray> records;
    for (const auto &row : rows)
        records.append(file.encodeRecord(row, {true, true}));
    file.appendRecords(records);
}

// A folder holding U.dbf (codes 1, 2, 3) and D.dbf (codes 1, 1, 2).
class Folder {
public:
    Folder()
    {
        writeTable(dir.filePath(QStringLiteral("u.dbf")),
                   {{QStringLiteral("1"), QStringLiteral("Один")},
                    {QStringLiteral("2"), QStringLiteral("Два")},
                    {QStringLiteral("3"), QStringLiteral("Три")}});
        writeTable(dir.filePath(QStringLiteral("d.dbf")),
                   {{QStringLiteral("1"), QStringLiteral("Один")},
                    {QStringLiteral("1"), QStringLiteral("Ещё один")},
                    {QStringLiteral("2"), QStringLiteral("Два")}});
    }
    QString path(const QString &table) const { return dir.filePath(table + QStringLiteral(".dbf")); }

    QTemporaryDir dir;
};

// An object of the given kind reading table (U or D) of folder: field 1 takes
// table.CODE at column 1 with mark codeMark, field 2 table.NAME at column 2
// with mark nameMark.
inline std::shared_ptr<cIObject> makeObject(const QString &kind, const QString &tablePath,
                                            const QString &table, quint8 codeMark,
                                            quint8 nameMark)
{
    auto obj = std::make_shared<cIObject>();
    obj->setDestProperty(pcDestGroup, kind);
    obj->setCount(1);
    SourceTableRec &source = obj->tableRef(1);
    source.SOURCE_POS = 1;
    source.SOURCE_ITEM = table;
    source.SOURCE_PATH = tablePath;
    source.SOURCE_TYPE = stDbf;
    obj->setPropertyCount(2);
    DestFieldRec &code = obj->fieldRef(1);
    code.DEST_FNAME = QStringLiteral("Код");
    code.SOURCE_TNAME = table;
    code.SOURCE_FNAME = QStringLiteral("CODE");
    code.SOURCE_FPOS = 1;
    code.PRIZNAK = codeMark;
    DestFieldRec &name = obj->fieldRef(2);
    name.DEST_FNAME = QStringLiteral("Наименование");
    name.SOURCE_TNAME = table;
    name.SOURCE_FNAME = QStringLiteral("NAME");
    name.SOURCE_FPOS = 2;
    name.PRIZNAK = nameMark;
    obj->setSQL(QStringLiteral("SELECT %1.CODE AS 'Код', %1.NAME AS 'Наименование' FROM %1")
                    .arg(table));
    return obj;
}

// The destination type "Подсистемы Телнира", as a loaded schema has it.
inline void useTelnira()
{
    InitDestTypes();
    InitSourceTypes();
    state::schema().nDestType = 1;
}

}  // namespace checkfixture
