// Binding a destination item: which statement describes the fields, that a
// failed binding leaves the object as it was, and that kinds whose fields are
// all fixed read nothing from the destination.
#include "platform/apperror.h"
#include "platform/connection.h"
#include "platform/recordset.h"
#include "schema/ciobject.h"
#include "schema/decl.h"
#include "schema/destitem.h"
#include "scriptedprompt.h"
#include "testutil.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

// A destination that records the statements it is asked to open and answers
// with prepared rows, or fails.
class FakeDestination final : public Connection {
public:
    bool isOpen() const override { return m_open; }
    void close() override { m_open = false; }
    // Binding is expected to read through openRecordset alone, so a call here raises an error
    // instead of passing unnoticed.
    int execute(const QString &, const QVariantList &) override
    {
        throw AppError(-1, QStringLiteral("fake"), QStringLiteral("not expected"));
    }
    std::unique_ptr<Recordset> openRecordset(const QString &sql,
                                             const QVariantList &params) override
    {
        // The statement and its parameters are recorded before the failure check, so a request
        // that is about to fail still leaves its trace in both lists.
        statements.append(sql);
        parameters.append(params);
        if (!failure.isEmpty())
            throw AppError(-1, QStringLiteral("fake"), failure);
        // The answer has the same three columns whatever the SQL text says, so a prepared row must
        // give its values in the order name, link, code. With no rows prepared the recordset is
        // simply empty.
        return std::make_unique<MemoryRecordset>(
            QVector<MemoryRecordset::Column>{{QStringLiteral("NAME")},
                                             {QStringLiteral("LINK"), adInteger},
                                             {QStringLiteral("CODE")}},
            rows);
    }
    QSqlDatabase database() const override { return QSqlDatabase(); }

    QVector<QVector<QVariant>> rows;
    // Empty means that the prepared rows are returned. Any other text becomes the description of
    // the AppError thrown by openRecordset.
    QString failure;
    QStringList statements;
    QList<QVariantList> parameters;
    bool m_open = true;
};

// Makes a new fake the destination of the whole process and also returns it. Both pointers share
// one object, so a test can still set rows or failure after this call and read the recorded
// statements later. A second call replaces the first fake and starts with empty records.
std::shared_ptr<FakeDestination> installFake()
{
    auto fake = std::make_shared<FakeDestination>();
    state::connections().cnnDest = fake;
    return fake;
}

// An object bound to a staff item, with one mapping made.
cIObject boundStaffObject()
{
    // The staff fields are fixed, so this binding needs no prepared rows. Tests that bind a second
    // time install their own fake afterwards.
    installFake();
    cIObject obj;
    SetDestItem(obj, QStringLiteral("STAFF"), 7, QStringLiteral("Штатное расписание"),
                ObjectGroup::Staff);
    // This mapping is what a rebuilt field list would lose. Without it, a binding that failed but
    // had already recreated the staff fields would look the same as one that touched nothing.
    obj.fieldRef(1).SOURCE_FNAME = QStringLiteral("PODR");
    obj.fieldRef(1).VISIBLE = true;
    return obj;
}

// Compares the item, its kind and the mapped first field with what boundStaffObject made. The four
// properties are checked one by one because a binding could fail after writing some of them.
void expectStillStaff(const cIObject &obj)
{
    EXPECT_EQ(obj.DestProperty(pcDestLink).toInt(), 7);
    EXPECT_EQ(obj.DestProperty(pcDestGroup).toString(), ObjectGroup::Staff);
    EXPECT_EQ(obj.DestProperty(pcDestName).toString(), QStringLiteral("Штатное расписание"));
    EXPECT_EQ(obj.DestProperty(pcDestCode).toString(), QStringLiteral("STAFF"));
    // The count is asserted so that field(1) is not read from a list that has lost its fields. The
    // assertion leaves this helper, not the calling test.
    ASSERT_EQ(obj.PropertyCount(), 9);
    EXPECT_EQ(obj.field(1).CODE, QStringLiteral("SUBDIV"));
    EXPECT_EQ(obj.field(1).SOURCE_FNAME, QStringLiteral("PODR"));
    EXPECT_TRUE(obj.field(1).VISIBLE);
}

// Start of the message shown for a failed binding. The description of the error follows directly
// after the line break.
const QString kFailureText = QStringLiteral("Сбой при определении свойств объекта Телнира.\n");

TEST(SetDestItem, FailedStatementChangesNothing)
{
    cIObject obj = boundStaffObject();
    // Installed after the staff binding, so that the failure set below meets the second binding
    // and not the first.
    auto fake = installFake();
    fake->failure = QStringLiteral("relation \"s_objects\" does not exist");

    ScriptedPrompt prompt;
    // The box is compared in full: prefix plus error text, an empty title, no icon and a single Ok
    // button.
    prompt.expect({kFailureText + fake->failure, QString(), PromptIcon::None, PromptButtons::Ok},
                  PromptAnswer::Ok);
    SetDestItem(obj, QStringLiteral("REF_POST"), 100, QStringLiteral("Должности"),
                ObjectGroup::Brastin);
    prompt.verifyDone();
    expectStillStaff(obj);
}

TEST(SetDestItem, RowThatIsNotTextChangesNothing)
{
    cIObject obj = boundStaffObject();
    auto fake = installFake();
    // The first row is good and the second has a null name, so the failure comes after one field
    // could already have been read. The object must still have its nine staff fields, not one or
    // ten.
    fake->rows = {{QStringLiteral("Должность"), 101, QStringLiteral("POST")},
                  {QVariant(), 102, QStringLiteral("SHORT")}};

    ScriptedPrompt prompt;
    prompt.expect({kFailureText + QStringLiteral("Invalid use of Null"), QString(),
                   PromptIcon::None, PromptButtons::Ok},
                  PromptAnswer::Ok);
    SetDestItem(obj, QStringLiteral("REF_POST"), 100, QStringLiteral("Должности"),
                ObjectGroup::Brastin);
    prompt.verifyDone();
    expectStillStaff(obj);
}

TEST(SetDestItem, NoDestinationConnectionChangesNothing)
{
    cIObject obj = boundStaffObject();
    // Leaves a null pointer where the connection was, which must end in the usual message and not
    // in a crash.
    state::connections().cnnDest.reset();

    ScriptedPrompt prompt;
    // The wording of this error is left open. The test accepts whatever box comes and then checks
    // that its text begins with the common prefix.
    prompt.expectAny(PromptAnswer::Ok);
    SetDestItem(obj, QStringLiteral("T1"), 0, QStringLiteral("T1"), ObjectGroup::SqlTables);
    prompt.verifyDone();
    ASSERT_EQ(prompt.shown().size(), 1);
    EXPECT_TRUE(prompt.shown().first().text.startsWith(kFailureText));
    expectStillStaff(obj);
}

// The four kinds whose fields are all fixed ask the destination nothing: no account
// row can become a field.
TEST(SetDestItem, FixedOnlyKindsReadNothing)
{
    // Each kind is paired with the number of its fixed fields.
    const QList<std::pair<QString, int>> kinds = {{ObjectGroup::Staff, 9},
                                                  {ObjectGroup::Accounts, 7},
                                                  {ObjectGroup::Postings, 36},
                                                  {ObjectGroup::Rest, 4}};
    for (const auto &[kind, count] : kinds) {
        SCOPED_TRACE(kind.toStdString());
        auto fake = installFake();
        // The row is bait. If a kind did read it and appended a field, the count would be off by
        // one, for example 10 instead of 9 for Staff.
        fake->rows = {{QStringLiteral("Счет 9999"), 9999, QStringLiteral("9999")}};
        cIObject obj;
        ScriptedPrompt prompt;  // no box
        SetDestItem(obj, QStringLiteral("X"), 3, QStringLiteral("Имя"), kind);
        prompt.verifyDone();
        // An equal count alone would not show that a statement was opened and its rows ignored, so
        // the record of statements is checked too.
        EXPECT_TRUE(fake->statements.isEmpty());
        EXPECT_EQ(obj.PropertyCount(), count);
        EXPECT_EQ(obj.DestProperty(pcDestGroup).toString(), kind);
        EXPECT_EQ(obj.DestProperty(pcDestLink).toInt(), 3);
    }
}

// Binding a second item replaces the item, the kind and the whole field list with
// every mapping made on it.
TEST(SetDestItem, SecondBindingReplacesTheListAndItsMappings)
{
    cIObject obj = boundStaffObject();
    auto fake = installFake();
    // One row stands against the nine staff fields, so a list that was extended instead of
    // replaced would hold ten.
    fake->rows = {{QStringLiteral("Категория"), 101, QStringLiteral("REF_POST_CATEGORY")}};
    SetDestItem(obj, QStringLiteral("REF_POST"), 100, QStringLiteral("Должности"),
                ObjectGroup::Brastin);
    EXPECT_EQ(obj.DestProperty(pcDestGroup).toString(), ObjectGroup::Brastin);
    EXPECT_EQ(obj.DestProperty(pcDestCode).toString(), QStringLiteral("REF_POST"));
    EXPECT_EQ(obj.DestProperty(pcDestName).toString(), QStringLiteral("Должности"));
    EXPECT_EQ(obj.DestProperty(pcDestLink).toInt(), 100);
    ASSERT_EQ(obj.PropertyCount(), 1);
    EXPECT_EQ(obj.field(1).CODE, QStringLiteral("REF_POST_CATEGORY"));
    // The link of the field comes from its row, 101, and must not be confused with the link of the
    // item, 100.
    EXPECT_EQ(obj.field(1).LINK, 101);
    // Field 1 of the old list was mapped to PODR and visible. The new field 1 has the same number
    // but must start without a mapping.
    EXPECT_TRUE(obj.field(1).SOURCE_FNAME.isEmpty());
    EXPECT_FALSE(obj.field(1).VISIBLE);
}

// The item code reaches the statement as a parameter, never as statement text.
TEST(SetDestItem, ItemCodeIsAParameter)
{
    // The quote would end a string literal if the code were pasted into the SQL, and the word DROP
    // would then show up in the recorded statement.
    const QString code = QStringLiteral("X'; DROP TABLE S_OBJECTS; --");
    for (const QString &kind : {ObjectGroup::Brastin, ObjectGroup::FaceMap, ObjectGroup::Tables,
                                ObjectGroup::Orders}) {
        SCOPED_TRACE(kind.toStdString());
        auto fake = installFake();
        cIObject obj;
        SetDestItem(obj, code, 1, QStringLiteral("Имя"), kind);
        ASSERT_EQ(fake->statements.size(), 1);
        EXPECT_FALSE(fake->statements.first().contains(QStringLiteral("DROP")));
        // The whole code, quote included, is the one parameter. The fake has no rows here, and the
        // item is still bound with its code unchanged.
        EXPECT_EQ(fake->parameters.first(), QVariantList{code});
        EXPECT_EQ(obj.DestProperty(pcDestCode).toString(), code);
    }
}

}  // namespace
