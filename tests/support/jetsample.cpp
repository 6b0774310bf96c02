/*
 * Builds in-memory table descriptions that jetwriter can turn into a database file. One function
 * lays out the columns; the other takes that list and appends rows, reaching each table by its
 * index. Values are matched to columns purely by position, so the order of tables and columns is a
 * contract between the two functions. Object numbers start at 1 and tie the rows of different
 * tables together.
 */
#include "jetsample.h"

using jetwriter::Column;
using jetwriter::Row;
using jetwriter::Table;
using jetwriter::Type;

QList<Table> jetSchemaTables()
{
    // The size matters only for Text columns; the writer ignores it for other kinds, hence the
    // default of 0.
    auto c = [](const char *name, Type type, int size = 0) {
        return Column{QString::fromLatin1(name), type, size};
    };
    return {
        {QStringLiteral("shema"),
         {c("SHEMA_ID", Type::Long), c("SHEMA_NAME", Type::Text, 150), c("LOCATION", Type::Memo),
          c("DEST_TYPE", Type::Byte), c("SHEMA_BATCH", Type::Memo)},
         {}},
        {QStringLiteral("sobject"),
         {c("OBJECT_ID", Type::Long), c("OBJECT_POS", Type::Int), c("OBJECT_NAME", Type::Text, 150),
          c("DEST_ITEM", Type::Text, 150), c("DEST_LINK", Type::Long), c("DEST_CODE", Type::Text, 30),
          c("SHEMA_ID", Type::Int), c("SQL", Type::Memo), c("OBJECT_DESCR", Type::Memo),
          c("OBJECT_GROUP", Type::Text, 100), c("IN_DIAGR", Type::Bool), c("LEFT_K", Type::Float),
          c("TOP_K", Type::Float), c("C_MODE", Type::Byte), c("C_PRIORITY", Type::Int),
          c("LOCATION", Type::Text, 20), c("OPTIONS", Type::Text, 20)},
         {}},
        {QStringLiteral("osource"),
         {c("SOURCE_ID", Type::Long), c("SOURCE_POS", Type::Int), c("SOURCE_TYPE", Type::Byte),
          c("SOURCE_PATH", Type::Text, 255), c("SOURCE_ITEM", Type::Text, 150),
          c("SOURCE_DESCR", Type::Memo), c("OBJECT_ID", Type::Int), c("FILENAME", Type::Text, 50),
          c("SOURCE_ALIAS", Type::Text, 50)},
         {}},
        {QStringLiteral("ofields"),
         {c("DEST_FINDEX", Type::Long), c("DEST_FPOS", Type::Int), c("DEST_FNAME", Type::Text, 150),
          c("SOURCE_TNAME", Type::Text, 150), c("SOURCE_FNAME", Type::Text, 255),
          c("PRIZNAK", Type::Byte), c("CODE", Type::Text, 30), c("LINK", Type::Long),
          c("SOURCE_FPOS", Type::Int), c("VISIBLE", Type::Bool), c("DEST_FTYPE", Type::Text, 50),
          c("OBJECT_ID", Type::Int)},
         {}},
        {QStringLiteral("srelation"),
         {c("SREL_NAME", Type::Text, 50), c("SREL_LTABLE", Type::Int), c("SREL_RTABLE", Type::Int),
          c("SREL_LFIELD", Type::Int), c("SREL_RFIELD", Type::Int), c("SREL_TYPE", Type::Int),
          c("OBJECT_ID", Type::Int)},
         {}},
        {QStringLiteral("sfields"),
         {c("SF_POS", Type::Int), c("SF_NAME", Type::Text, 50), c("SF_DATATYPE", Type::Text, 50),
          c("SOURCE_ID", Type::Int)},
         {}},
        {QStringLiteral("diagr"),
         {c("SHEMA_ID", Type::Int), c("DGR_RNAME", Type::Text, 100), c("DGR_LOBJECT", Type::Int),
          c("DGR_ROBJECT", Type::Int), c("DGR_RTYPE", Type::Int), c("DGR_FK", Type::Int),
          c("DGR_PK", Type::Int)},
         {}},
    };
}

QList<Table> sampleJetSchema(int objects)
{
    QList<Table> tables = jetSchemaTables();
    // Indexes follow the order in jetSchemaTables(): 1 is sobject, 3 is ofields, 6 is diagr.
    // Inserting a table before the end shifts them.
    auto rows = [&](int table) -> QList<Row> & { return tables[table].rows; };
    rows(0) << Row{1, QStringLiteral("Образец"), QStringLiteral("srv,Бюджет,False,sa,пароль,1"), 1,
                   QStringLiteral("src,kadry,True,,")};
    // Runs on across objects, so DEST_FINDEX stays unique: object 2 gets 4, 5 and 6.
    int field = 0;
    for (int i = 1; i <= objects; ++i) {
        // Object 1's statement has 3019 characters, too many for one long-value page in either
        // version, so it needs a chain. In Jet 3 the pieces hold 2032 and 987 bytes.
        const QString sql = i == 1 ? QStringLiteral("SELECT 'Ж' AS A -- ") + QString(3000, QChar('x'))
                                   : QStringLiteral("SELECT * FROM T%1").arg(i);
        // An empty QString() is written as a present value of no bytes, unlike QVariant(), which
        // is Null. DEST_CODE is padded to four digits: object 7 gets 0007.
        rows(1) << Row{i, i, QStringLiteral("Объект %1").arg(i), QStringLiteral("Справочник"),
                       1000 + i, QStringLiteral("%1").arg(i, 4, 10, QLatin1Char('0')), 1, sql,
                       i == 1 ? QString(800, QChar(0x0416)) : QString(),
                       QStringLiteral("Справочники"), i % 2 == 1, 1234.5 + i, 10.25 * i, 1, i,
                       QStringLiteral("Local"), QStringLiteral("01000000000000000000")};
        rows(2) << Row{i, 1, 1, QStringLiteral("/data/src"), QStringLiteral("T%1").arg(i),
                       QVariant(), i, QStringLiteral("T%1.dbf").arg(i), QString()};
        for (int f = 1; f <= 3; ++f)
            rows(3) << Row{++field, f, QStringLiteral("Поле %1").arg(f), QStringLiteral("T%1").arg(i),
                           QStringLiteral("F%1").arg(f), 1, QStringLiteral("C%1").arg(f), 0, f,
                           f != 2, QStringLiteral("adVarChar"), i};
        rows(4) << Row{QStringLiteral("j"), 1, 1, 1, 2, 1, i};
        // SOURCE_ID can be the object number because each object has one source, numbered i above.
        rows(5) << Row{1, QStringLiteral("CODE"), QVariant(), i};
        rows(5) << Row{2, QStringLiteral("NAME"), QVariant(), i};
        // Object 1 has no predecessor, so three objects give two relations, 2 to 1 and 3 to 2.
        if (i > 1)
            rows(6) << Row{1, QStringLiteral("test"), i, i - 1, 0, 1, 1};
    }
    return tables;
}
