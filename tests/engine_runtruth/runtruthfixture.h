// Runs against a scratch destination through the run driver: objects of every
// kind reading table T (CODE, NAME) of a DBF folder, and what the closing text,
// the protocol and the destination say afterwards.
#pragma once

#include "../engine_run/scratchrunfixture.h"

#include "editorobjects.h"
#include "platform/odbcconnection.h"
#include "schema/destkind.h"
#include "scriptedprompt.h"
#include "seams.h"
#include "stallingrelay.h"

class RunTruthTest : public ScratchRunTest {
protected:
    void SetUp() override
    {
        ScratchRunTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        nameReport();
    }

    // Runs the schema; relay (when there is one) loses the answer of the first
    // COMMIT sent once rowsDone rows are done.
    void runLosingCommitOnceRowsDone(StallingRelay *relay, int rowsDone)
    {
        bool armed = false;
        ScopedStatementProbe probe([&] {
            if (!relay || armed || process.bar1.value() != rowsDone)
                return;
            armed = true;
            relay->stallAfterCommit(1);
        });
        run();
    }

    // An object reading T.CODE and T.NAME row by row, coded as the destination wants.
    qint16 addPlain(const QString &name, const QString &kind, const QString &code, quint8 mode,
                    const QString &codeCode = QStringLiteral("CODE"),
                    const QString &nameCode = QStringLiteral("NAME"))
    {
        const qint16 index = addObject(name, kind, code, true, mode);
        object(index).fieldRef(1).CODE = codeCode;
        object(index).fieldRef(2).CODE = nameCode;
        object(index).setSQL(QStringLiteral("SELECT T.CODE, T.NAME FROM T"));
        return index;
    }

    // The dictionary of posts (REF_POST) reading table (by default T.CODE and
    // T.NAME as its code and name), made as the object editor makes it, in mode
    // as its mode box sets it.
    qint16 addEditorPosts(const QString &name, quint8 mode,
                          const QString &table = QStringLiteral("T"),
                          const QList<EditorMapping> &mappings = {
                              {QStringLiteral("DICT_CODE"), QStringLiteral("CODE"), prCode},
                              {QStringLiteral("DICT_NAME"), QStringLiteral("NAME"), prName}})
    {
        const qint16 index = makeEditorObject(
            {name, {QDir(sourceFolder()).filePath(table + QStringLiteral(".dbf"))},
             ObjectGroup::Brastin, QStringLiteral("REF_POST"), 100, QStringLiteral("Должности"),
             mappings, {}});
        object(index).setCMode(mode);
        return index;
    }

    // The sub-accounts object made as the object editor makes it, reading table
    // ACC (codes 1, 2, ...), each field of the kind from a column of its own
    // and the analytic signs (AП1..AП7) left empty; in mode as its mode box
    // sets it.
    qint16 addEditorAccounts(const QString &name, quint8 mode, int rows = 2);

    // A source column: its DBF field and the destination field it goes to
    // (code, role, caption of the destination field).
    struct Column {
        Column(platform::DbfField f, const char *c, qint16 r = prNone, const char *cap = "")
            : field(std::move(f)), code(QString::fromUtf8(c)), role(r),
              caption(QString::fromUtf8(cap))
        {
        }
        platform::DbfField field;
        QString code;
        qint16 role;
        QString caption;
    };

    // Writes table S of the source folder with these columns and rows.
    void writeTable(const QString &table, const QVector<Column> &columns,
                    const QVector<QVector<QVariant>> &rows)
    {
        const QString path = QDir(sourceFolder()).filePath(table + QStringLiteral(".dbf"));
        QFile::remove(path);
        QVector<platform::DbfField> fields;
        for (const Column &column : columns)
            fields.append(column.field);
        platform::DbfFile::create(path, fields, 0xC9);
        platform::DbfFile file;
        file.open(path);
        QVector<QByteArray> records;
        for (const auto &row : rows)
            records.append(file.encodeRecord(row, QVector<bool>(row.size(), true)));
        file.appendRecords(records);
    }

    // An object reading every column of table, row by row.
    qint16 addMapped(const QString &name, const QString &kind, const QString &code, quint8 mode,
                     const QString &table, const QVector<Column> &columns)
    {
        const qint16 index = addObject(name, kind, code, true, mode);
        cIObject &obj = object(index);
        obj.tableRef(1).SOURCE_PATH = QDir(sourceFolder()).filePath(table + QStringLiteral(".dbf"));
        obj.tableRef(1).SOURCE_ITEM = table;
        obj.setPropertyCount(qint16(columns.size()));
        QStringList selected;
        for (int i = 0; i < columns.size(); ++i) {
            DestFieldRec &field = obj.fieldRef(qint16(i + 1));
            field = DestFieldRec();
            field.SOURCE_TNAME = table;
            field.SOURCE_FNAME = columns[i].field.name;
            field.SOURCE_FPOS = qint16(i + 1);
            field.PRIZNAK = columns[i].role;
            field.CODE = columns[i].code;
            field.DEST_FNAME = columns[i].caption;
            selected << table + QLatin1Char('.') + columns[i].field.name;
        }
        obj.setSQL(QStringLiteral("SELECT ") + selected.join(QStringLiteral(", "))
                   + QStringLiteral(" FROM ") + table);
        return index;
    }

    int count(const QString &sql, const QVariantList &params = {})
    {
        auto rs = dest.connection->openRecordset(QStringLiteral("SELECT count(*) FROM ") + sql,
                                                 params);
        return rs->value(0).toInt();
    }

    void exec(const QString &sql, const QVariantList &params = {})
    {
        dest.connection->execute(sql, params);
    }

    // The closing text's first line and the object lines under it.
    QString closing() const { return box.text(); }

    // The triggers of S_ACCOUNTS switched off, as the catalogue counts them.
    int disabledAccountTriggers()
    {
        return count(QStringLiteral(
            "pg_trigger WHERE tgrelid = to_regclass('s_accounts') AND tgenabled = 'D'"));
    }
};

inline qint16 RunTruthTest::addEditorAccounts(const QString &name, quint8 mode, int rows)
{
    const auto field = [](const char *fieldName, char type, int length) {
        platform::DbfField f;
        f.name = QLatin1String(fieldName);
        f.type = type;
        f.length = length;
        return f;
    };
    QVector<Column> columns = {{field("CODE", 'C', 10), "CODE", prCode},
                               {field("TASK", 'C', 10), "OBJECT_TASK"},
                               {field("NAME", 'C', 20), "NAME", prName},
                               {field("TYPE", 'C', 1), "OBJECT_TYPE"},
                               {field("KSU", 'N', 1), "KSU"},
                               {field("ORD", 'N', 3), "ORDERS"},
                               {field("ZAB", 'N', 1), "ZABALANS"}};
    for (int k = 1; k <= 7; ++k) {
        const QByteArray number = QByteArray::number(k);
        columns.append({field(QByteArray("AP" + number).constData(), 'C', 10),
                        QByteArray("A\xD0\x9F" + number).constData()});
    }
    QVector<QVector<QVariant>> records;
    for (int r = 1; r <= rows; ++r) {
        QVector<QVariant> record = {QString::number(r), "T",
                                    QStringLiteral("счет ") + QString::number(r), "A", 0, r, 0};
        for (int k = 1; k <= 7; ++k)
            record.append(QString());
        records.append(record);
    }
    writeTable(QStringLiteral("ACC"), columns, records);
    QList<EditorMapping> mappings;
    for (const Column &column : columns)
        mappings.append({column.code, column.field.name, quint8(column.role)});
    const qint16 index = makeEditorObject(
        {name, {QDir(sourceFolder()).filePath(QStringLiteral("ACC.dbf"))}, ObjectGroup::Accounts,
         QStringLiteral("Субсчета"), 1, QStringLiteral("Субсчета"), mappings, {}});
    object(index).setCMode(mode);
    return index;
}
