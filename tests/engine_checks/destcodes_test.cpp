// RefreshDestCodes: dictionary objects take their item and field codes from
// S_OBJECTS by LINK (bound as a parameter); other kinds, LINKs without a row
// and Null codes keep their codes; a destination that cannot be read ends the
// command with a message.
#include "scriptedprompt.h"
#include "testutil.h"

#include "platform/apperror.h"
#include "platform/connection.h"
#include "platform/odbcconnection.h"
#include "platform/recordset.h"
#include "schema/ciobject.h"
#include "schema/decl.h"
#include "schema/destcodes.h"

#include <QCoreApplication>
#include <QMap>
#include <gtest/gtest.h>

using namespace platform;

namespace {

// Appends an object of the given kind with its item LINK and code, and fields
// with (LINK, CODE) pairs.
std::shared_ptr<cIObject> addObject(const QString &kind, qint32 link, const QString &code,
                                    const QList<QPair<qint32, QString>> &fields)
{
    // The schema is global state, so objects added by separate calls land in the same list and
    // RefreshDestCodes finds them there without being passed any.
    SchemaState &schema = state::schema();
    // Slot 0 is a filler. With it the first object gets index 1, and nIObjectCount, which does not
    // count the filler, equals the index of the last object.
    if (schema.IObjects.empty())
        schema.IObjects.resize(1);
    auto obj = std::make_shared<cIObject>();
    obj->setDestProperty(pcDestGroup, kind);
    obj->setDestProperty(pcDestLink, link);
    obj->setDestProperty(pcDestCode, code);
    // The count must be set before fieldRef is used, since it gives the object its fields 1..n.
    obj->setPropertyCount(qint16(fields.size()));
    // Fields of an object count from 1, the list passed in from 0, hence the j - 1.
    for (qint16 j = 1; j <= fields.size(); ++j) {
        obj->fieldRef(j).LINK = fields.at(j - 1).first;
        obj->fieldRef(j).CODE = fields.at(j - 1).second;
        obj->fieldRef(j).DEST_FNAME = QStringLiteral("Поле %1").arg(j);
    }
    schema.IObjects.push_back(obj);
    ++schema.nIObjectCount;
    return obj;
}

// The item code comes first, then the field codes in field order, so one comparison shows both
// what changed and what was kept.
QStringList codes(const cIObject &obj)
{
    QStringList list{obj.DestProperty(pcDestCode).toString()};
    for (qint16 j = 1; j <= obj.PropertyCount(); ++j)
        list.append(obj.field(j).CODE);
    return list;
}

// A destination answering S_OBJECTS rows from a map LINK -> CODE (a missing
// key: no row; an invalid QVariant: a Null CODE).
class FakeCatalogue final : public Connection {
public:
    bool isOpen() const override { return true; }
    void close() override {}
    // The refresh is expected only to read. A changing command ends in an exception here and
    // cannot pass unnoticed.
    int execute(const QString &, const QVariantList &) override
    {
        throw AppError(-1, QStringLiteral("fake"), QStringLiteral("not expected"));
    }
    std::unique_ptr<Recordset> openRecordset(const QString &sql,
                                             const QVariantList &params) override
    {
        statements.append(sql);
        // value(0) gives an invalid QVariant when nothing was bound, which is recorded as LINK 0,
        // so a query without its parameter shows up in the list.
        links.append(params.value(0).toInt());
        QVector<QVector<QVariant>> rows;
        // contains() keeps two cases apart that value() would merge: a LINK without a row gives an
        // empty recordset, while a LINK with a Null code gives one row whose CODE is Null.
        if (catalogue.contains(params.value(0).toInt()))
            rows.append({params.value(0), catalogue.value(params.value(0).toInt())});
        return std::make_unique<MemoryRecordset>(
            QVector<MemoryRecordset::Column>{{QStringLiteral("LINK"), adInteger},
                                             {QStringLiteral("CODE")}},
            rows);
    }
    // There is no Qt database behind the fake, so the handle returned is an invalid one.
    QSqlDatabase database() const override { return QSqlDatabase(); }

    QMap<qint32, QVariant> catalogue;
    // statements and links grow together, one entry for each query, in the order asked.
    QStringList statements;
    QList<qint32> links;
};

TEST(RefreshDestCodes, ReadsDictionaryCodesByBoundLink)
{
    auto fake = std::make_shared<FakeCatalogue>();
    // LINKs 10 and 11 have codes, 12 has a row with a Null code, and 13 is left out so that it has
    // no row.
    fake->catalogue = {{10, QStringLiteral("REF_POST")},
                       {11, QStringLiteral("POST_NAME")},
                       {12, QVariant()}};
    state::connections().cnnDest = fake;
    // The staff object uses LINKs 10 and 11 as well. If its kind were ignored, its codes would
    // turn into REF_POST and POST_NAME.
    auto staff = addObject(ObjectGroup::Staff, 10, QStringLiteral("STAFF"),
                           {{11, QStringLiteral("SUBDIV")}});
    auto dictionary = addObject(ObjectGroup::Zentra, 10, QStringLiteral("OLD"),
                                {{11, QStringLiteral("OLD1")},
                                 {12, QStringLiteral("NULLCODE")},
                                 {13, QStringLiteral("NOROW")}});
    ScriptedPrompt prompt;
    EXPECT_TRUE(RefreshDestCodes());
    EXPECT_EQ(codes(*dictionary), (QStringList{"REF_POST", "POST_NAME", "NULLCODE", "NOROW"}));
    EXPECT_EQ(codes(*staff), (QStringList{"STAFF", "SUBDIV"}));
    // The item is asked for first, then its fields in order, each once. A query for the staff
    // object would add another 10 and 11 in front.
    EXPECT_EQ(fake->links, (QList<qint32>{10, 11, 12, 13}));
    // The text is the same for every LINK and holds only a placeholder, which shows that the
    // number travels as a parameter.
    for (const QString &sql : fake->statements)
        EXPECT_EQ(sql, QStringLiteral("SELECT * FROM S_OBJECTS WHERE LINK = ?"));
    // Codes were replaced, yet the schema is not marked as changed by it.
    EXPECT_FALSE(state::schema().bShemaChanged);
    EXPECT_TRUE(prompt.shown().isEmpty());
}

TEST(RefreshDestCodes, NoDestinationEndsWithAMessage)
{
    // Without dictionary objects nothing is read, so no connection is needed.
    auto staff = addObject(ObjectGroup::Staff, 10, QStringLiteral("STAFF"),
                           {{11, QStringLiteral("SUBDIV")}});
    ScriptedPrompt prompt;
    EXPECT_TRUE(RefreshDestCodes());
    EXPECT_TRUE(prompt.shown().isEmpty());

    // One dictionary object in the same schema is enough to make a read, and so a connection,
    // necessary.
    auto dictionary = addObject(ObjectGroup::Brastin, 20, QStringLiteral("OLD"),
                                {{21, QStringLiteral("OLD1")}});
    // The message is a fixed first line followed by the default text for a closed connection, in a
    // box without title or icon.
    prompt.expect({QStringLiteral("Сбой при обновлении кодов из приемника.\n")
                       + defaultText(Error::ConnectionClosed),
                   QString(), PromptIcon::None, PromptButtons::Ok},
                  PromptAnswer::Ok);
    EXPECT_FALSE(RefreshDestCodes());
    prompt.verifyDone();
    // The failure leaves the old codes in place, in the dictionary object as well as in the staff
    // one.
    EXPECT_EQ(codes(*dictionary), (QStringList{"OLD", "OLD1"}));
    EXPECT_EQ(codes(*staff), (QStringList{"STAFF", "SUBDIV"}));
}

// Against the PostgreSQL destination, inside a transaction rolled back afterwards.
TEST(RefreshDestCodes, ReadsTheDestinationCatalogue)
{
    const QString dsn = testutil::destinationDsn();
    SKIP_OR_FAIL_WITHOUT_DESTINATION(dsn);
    std::shared_ptr<Connection> cnn = openDestination(dsn, QString(), false, QString(), QString());
    // The rows added below are uncommitted and visible on this connection only, so the same
    // connection is handed to the refresh as cnnDest.
    ASSERT_TRUE(cnn->database().transaction());
    state::connections().cnnDest = cnn;
    // The process id keeps the codes of test runs going on at the same time apart.
    const QString suffix = QString::number(QCoreApplication::applicationPid());
    // Inserts a row and returns the LINK the database gave it, found again by its code. This works
    // because the suffix makes the code distinct; max() also yields a single row.
    auto addRow = [&](const QString &code, const QVariant &linkSelf) {
        cnn->execute(QStringLiteral("INSERT INTO s_objects (code, name, link_self, orders) "
                                    "VALUES (?, ?, ?, 1)"),
                     {code, QStringLiteral("Проверка кодов"), linkSelf});
        auto rs = cnn->openRecordset(
            QStringLiteral("SELECT max(link) FROM s_objects WHERE code = ?"), {code});
        return rs->value(0).toInt();
    };
    // A typed null makes link_self NULL, so the item has no parent. The field row below names the
    // item as its parent.
    const qint32 item = addRow(QStringLiteral("REF_CHK") + suffix, QVariant(QMetaType(QMetaType::Int)));
    const qint32 field = addRow(QStringLiteral("FLD_CHK") + suffix, item);
    qint32 missing = 0;
    {
        // A LINK 1000 above the highest one has no row, so the field using it must keep its code
        // KEEP.
        auto rs = cnn->openRecordset(QStringLiteral("SELECT max(link) + 1000 FROM s_objects"));
        missing = rs->value(0).toInt();
    }

    auto dictionary = addObject(ObjectGroup::Brastin, item, QStringLiteral("REF_OLD"),
                                {{field, QStringLiteral("FLD_OLD")},
                                 {missing, QStringLiteral("KEEP")}});
    // This object has the same LINKs as the dictionary but another kind, so its codes must stay
    // although matching rows exist.
    auto table = addObject(ObjectGroup::Tables, item, QStringLiteral("T_TABLE"),
                           {{field, QStringLiteral("COL")}});
    ScriptedPrompt prompt;
    EXPECT_TRUE(RefreshDestCodes());
    EXPECT_EQ(codes(*dictionary), (QStringList{QStringLiteral("REF_CHK") + suffix,
                                               QStringLiteral("FLD_CHK") + suffix,
                                               QStringLiteral("KEEP")}));
    EXPECT_EQ(codes(*table), (QStringList{"T_TABLE", "COL"}));
    EXPECT_FALSE(state::schema().bShemaChanged);
    EXPECT_TRUE(prompt.shown().isEmpty());

    // The rollback comes while the connection is still held, and takes the added rows away before
    // the global state lets go of it.
    cnn->database().rollback();
    state::connections().cnnDest.reset();
}

}  // namespace
