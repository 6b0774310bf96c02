// Field sets read from the PostgreSQL destination model: dictionary fields,
// individuals' fields by sub-kind, table columns in column order. Each test
// adds its fixture rows inside a transaction that is rolled back afterwards,
// so the shared destination is left as it was.
#include "platform/apperror.h"
#include "platform/odbcconnection.h"
#include "platform/recordset.h"
#include "schema/ciobject.h"
#include "schema/decl.h"
#include "schema/destitem.h"
#include "scriptedprompt.h"
#include "testutil.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <gtest/gtest.h>

using namespace platform;

namespace {

// Fixture for tests that need a live destination. Each test gets its own connection with an open
// transaction, and the helpers write and read through that one connection, so the uncommitted rows
// are visible to every later query of the test.
class DestinationFields : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString dsn = testutil::destinationDsn();
        // SetUp may end here without a connection. TearDown still runs then, which is why it tests
        // m_cnn before using it.
        SKIP_OR_FAIL_WITHOUT_DESTINATION(dsn);
        m_cnn = openDestination(dsn, QString(), false, QString(), QString());
        QSqlDatabase db = m_cnn->database();
        // The transaction has to be open before the first insert; without it the rollback in
        // TearDown would undo nothing and the fixture rows would stay in the shared destination.
        ASSERT_TRUE(db.transaction());
        // SetDestItem takes no connection argument, so the test's connection is published in the
        // shared state. It has to be this very one: another session would not see the uncommitted
        // rows.
        state::connections().cnnDest = m_cnn;
        // The process id keeps code and table names apart when several test processes use the same
        // destination at once.
        m_suffix = QString::number(QCoreApplication::applicationPid());
    }

    void TearDown() override
    {
        if (m_cnn) {
            // PostgreSQL rolls back DDL too, so this also removes the table made by
            // TableColumnsInColumnOrder. It comes before the resets because the rollback needs the
            // connection.
            m_cnn->database().rollback();
            state::connections().cnnDest.reset();
            m_cnn.reset();
        }
    }

    void exec(const QString &sql, const QVariantList &params = {})
    {
        m_cnn->execute(sql, params);
    }

    // Gives the first column of the first row as an integer. An empty result throws with the SQL
    // text, so a catalogue row that is not there stops the test instead of passing on as link 0.
    qint32 scalar(const QString &sql, const QVariantList &params = {})
    {
        auto rs = m_cnn->openRecordset(sql, params);
        if (rs->eof())
            throw AppError(-1, QString(), QStringLiteral("no row: ") + sql);
        return rs->value(0).toInt();
    }

    // Adds an S_OBJECTS row and gives its LINK.
    qint32 addObject(const QString &code, const QString &name, const QVariant &linkSelf,
                     const QVariant &linkClass)
    {
        // ORDERS is 1 for every row added here, so rows under one parent tie and their relative
        // order must not be relied on.
        exec(QStringLiteral("INSERT INTO s_objects (code, name, link_self, link_class, orders) "
                            "VALUES (?, ?, ?, ?, 1)"),
             {code, name, linkSelf, linkClass});
        // The insert does not name LINK, so the database assigns it. The highest link for the code
        // is taken as the new row's, which also works when an older row has the same code, as long
        // as links are assigned upwards.
        return scalar(QStringLiteral("SELECT max(link) FROM s_objects WHERE code = ?"), {code});
    }

    // Adds an OBJECT_VAR row and gives its LINK. Unlike addObject, the caller chooses ORDERS,
    // since the tests on these rows check the sequence.
    qint32 addVar(const QString &code, const QString &name, const QVariant &linkSelf,
                  int orders, const QVariant &object)
    {
        exec(QStringLiteral("INSERT INTO object_var (code, name, link_self, orders, object) "
                            "VALUES (?, ?, ?, ?, ?)"),
             {code, name, linkSelf, orders, object});
        return scalar(QStringLiteral("SELECT max(link) FROM object_var WHERE code = ?"), {code});
    }

    // Field numbers start at 1 and run up to and including PropertyCount().
    static QStringList captions(const cIObject &obj)
    {
        QStringList list;
        for (qint16 i = 1; i <= obj.PropertyCount(); ++i)
            list << obj.field(i).DEST_FNAME;
        return list;
    }

    std::shared_ptr<OdbcConnection> m_cnn;
    QString m_suffix;
};

// A dictionary's own edit fields and the common ones, whatever the dictionary kind;
// a code holding an apostrophe is found.
TEST_F(DestinationFields, DictionaryFieldsFromTheCatalogue)
{
    // Read from the destination's own catalogue, as the link of a class may differ between
    // databases.
    const qint32 editField =
        scalar(QStringLiteral("SELECT link FROM s_objects WHERE code = 'EDIT_FIELD_CLASS'"));
    // Only the common dictionary added below may count. A row already present could bring fields
    // of its own and break the expected total of 3.
    exec(QStringLiteral("DELETE FROM s_objects WHERE code = 'DICTIONARY_NA02_DEPRE'"));
    const qint32 common = addObject(QStringLiteral("DICTIONARY_NA02_DEPRE"),
                                    QStringLiteral("Общие"), QVariant(), QVariant());
    const qint32 commonField =
        addObject(QStringLiteral("DST_COMMON"), QStringLiteral("Примечание"), common, editField);
    // The apostrophe would end a string literal early if the code were pasted unescaped into the
    // SQL text.
    const QString code = QStringLiteral("D'ARTAGNAN_") + m_suffix;
    const qint32 dictionary = addObject(code, QStringLiteral("Мушкетёры"), 10, 2);
    const qint32 first = addObject(QStringLiteral("DST_F1"), QStringLiteral("Шпага"), dictionary,
                                   editField);
    const qint32 second = addObject(QStringLiteral("DST_F2"), QStringLiteral("Плащ"), dictionary,
                                    editField);
    // Has the same parent as the two fields but another class, so it must be left out; with it the
    // count would be 4.
    addObject(QStringLiteral("DST_NOT_FIELD"), QStringLiteral("Не поле"), dictionary, 2);

    for (const QString &kind : {ObjectGroup::Brastin, ObjectGroup::Kalvor, ObjectGroup::Zentra}) {
        SCOPED_TRACE(kind.toStdString());
        cIObject obj;
        ScriptedPrompt prompt;  // no box
        SetDestItem(obj, code, dictionary, QStringLiteral("Мушкетёры"), kind);
        prompt.verifyDone();

        EXPECT_EQ(obj.DestProperty(pcDestCode).toString(), code);
        EXPECT_EQ(obj.DestProperty(pcDestLink).toInt(), dictionary);
        // Two fields of the dictionary plus one common field. A failed ASSERT leaves the whole
        // test, so the remaining kinds are not tried either.
        ASSERT_EQ(obj.PropertyCount(), 3);
        // Collected by code because all rows share ORDERS 1: the test checks which fields arrive,
        // not their sequence.
        QMap<QString, std::pair<QString, qint32>> byCode;
        for (qint16 i = 1; i <= obj.PropertyCount(); ++i) {
            EXPECT_EQ(obj.field(i).DEST_FPOS, 0);
            byCode.insert(obj.field(i).CODE, {obj.field(i).DEST_FNAME, obj.field(i).LINK});
        }
        EXPECT_EQ(byCode.value(QStringLiteral("DST_F1")),
                  std::make_pair(QStringLiteral("Шпага"), first));
        EXPECT_EQ(byCode.value(QStringLiteral("DST_F2")),
                  std::make_pair(QStringLiteral("Плащ"), second));
        EXPECT_EQ(byCode.value(QStringLiteral("DST_COMMON")),
                  std::make_pair(QStringLiteral("Примечание"), commonField));
    }
}

struct FaceMapCase {
    // Becomes part of the test's name, so it must be unique within the suite and hold only
    // letters, digits and underscores.
    const char *name;
    QString subKind;
    qint32 link;
    QStringList captions;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// FaceMapCase; without it a failure would show the parameter as raw bytes.
void PrintTo(const FaceMapCase &c, std::ostream *os)
{
    *os << c.name;
}

// Adds GetParam() to the database fixture; SetUp and TearDown are inherited, so every case has its
// own transaction.
class FaceMapFields : public DestinationFields,
                      public ::testing::WithParamInterface<FaceMapCase> {};

// Fixed fields of the sub-kind, the described fields by ORDERS (without grid fields
// unless the item's LINK is 2), and the staff-cell field last for MAIN_DATA.
TEST_P(FaceMapFields, FixedThenDescribedInOrder)
{
    const FaceMapCase &c = GetParam();
    const qint32 grid =
        scalar(QStringLiteral("SELECT link FROM s_objects WHERE code = 'FIELD_AGRID'"));
    // Leaves the parent added next as the only row with this code, so no described fields from
    // existing data mix in.
    exec(QStringLiteral("DELETE FROM object_var WHERE code = ?"), {c.subKind});
    const qint32 parent = addVar(c.subKind, QStringLiteral("Раздел"), QVariant(), 0, 200);
    // Inserted with ORDERS 2, 3, 1 so that insertion order and ORDERS disagree: the expected
    // sequence is Фамилия, Имя and, where grid fields are kept, Сетка.
    addVar(QStringLiteral("DST_NAME"), QStringLiteral("Имя"), parent, 2, 200);
    addVar(QStringLiteral("DST_GRID"), QStringLiteral("Сетка"), parent, 3, grid);
    addVar(QStringLiteral("DST_SURNAME"), QStringLiteral("Фамилия"), parent, 1, 200);

    cIObject obj;
    ScriptedPrompt prompt;  // no box
    SetDestItem(obj, c.subKind, c.link, QStringLiteral("Раздел"), ObjectGroup::FaceMap);
    prompt.verifyDone();
    EXPECT_EQ(captions(obj), c.captions);
}

const QStringList kTabOrg = {QStringLiteral("Таб. номер"), QStringLiteral("Код орг-ции")};
const QStringList kDescribed = {QStringLiteral("Фамилия"), QStringLiteral("Имя")};

// clang-format off
INSTANTIATE_TEST_SUITE_P(SubKinds, FaceMapFields, ::testing::Values(
    FaceMapCase{"MainData", QStringLiteral("MAIN_DATA"), 5,
        kTabOrg + QStringList{QStringLiteral("Код должности"), QStringLiteral("Код подразделения")}
            + kDescribed + QStringList{QStringLiteral("Занимает ячейку штатного")}},
    FaceMapCase{"MainDataLinkTwoKeepsGridFields", QStringLiteral("MAIN_DATA"), 2,
        kTabOrg + QStringList{QStringLiteral("Код должности"), QStringLiteral("Код подразделения")}
            + kDescribed + QStringList{QStringLiteral("Сетка"),
                                       QStringLiteral("Занимает ячейку штатного")}},
    FaceMapCase{"Vacations", QStringLiteral("VACATIONS"), 5,
        kTabOrg + QStringList{QStringLiteral("Номер документа"), QStringLiteral("Дата документа")}
            + kDescribed},
    FaceMapCase{"PurposesDisplaces", QStringLiteral("PURPOSES_DISPLACES"), 5,
        kTabOrg + QStringList{QStringLiteral("Номер документа"), QStringLiteral("Дата документа")}
            + kDescribed},
    FaceMapCase{"History", QStringLiteral("HISTORY"), 5,
        kTabOrg + QStringList{QStringLiteral("Дата документа")} + kDescribed}
    ),
    [](const auto &info) { return std::string(info.param.name); });
// clang-format on

// One field per column in column order, caption and code the column name, LINK 0;
// a table the destination does not have gives the fixed fields only; binding again
// replaces the list.
TEST_F(DestinationFields, TableColumnsInColumnOrder)
{
    // PostgreSQL folds the unquoted name in CREATE TABLE to lower case, while SetDestItem is given
    // the upper-case spelling, so the lookup has to bridge the difference. The column names are
    // expected back in upper case.
    const QString table = QStringLiteral("DST_COLS_") + m_suffix;
    // The columns are deliberately not in alphabetical order; sorting by name would put alpha
    // first and fail the check.
    exec(QStringLiteral("CREATE TABLE %1 (zeta integer, alpha varchar(5), mid date)").arg(table));

    cIObject obj;
    ScriptedPrompt prompt;  // no box
    SetDestItem(obj, table, 0, table, ObjectGroup::Tables);
    ASSERT_EQ(obj.PropertyCount(), 3);
    const QStringList columns = {QStringLiteral("ZETA"), QStringLiteral("ALPHA"),
                                 QStringLiteral("MID")};
    for (qint16 i = 1; i <= 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(obj.field(i).DEST_FNAME, columns.at(i - 1));
        EXPECT_EQ(obj.field(i).CODE, columns.at(i - 1));
        EXPECT_EQ(obj.field(i).LINK, 0);
        EXPECT_EQ(obj.field(i).DEST_FPOS, 0);
    }

    // The same object is bound again: 4 fixed captions and 3 columns make 7. Had the earlier list
    // been kept, there would be 10.
    SetDestItem(obj, table, 0, table, ObjectGroup::Orders);
    EXPECT_EQ(captions(obj), QStringList({QStringLiteral("ORDER_TYPE"), QStringLiteral("NUMBER"),
                                          QStringLiteral("DATE"), QStringLiteral("COMMENT")})
                                 + columns);

    SetDestItem(obj, QStringLiteral("NO_SUCH_TABLE_") + m_suffix, 0, QStringLiteral("Нет"),
                ObjectGroup::Orders);
    EXPECT_EQ(obj.PropertyCount(), 4);
    EXPECT_EQ(obj.DestProperty(pcDestName).toString(), QStringLiteral("Нет"));

    // This kind has no fixed fields, so a table that does not exist leaves the list empty.
    SetDestItem(obj, QStringLiteral("NO_SUCH_TABLE_") + m_suffix, 0, QStringLiteral("Нет"),
                ObjectGroup::SqlTables);
    EXPECT_EQ(obj.PropertyCount(), 0);
    // One check at the end covers all four bindings, so the two missing tables must not bring up a
    // box either.
    prompt.verifyDone();
}

}  // namespace
