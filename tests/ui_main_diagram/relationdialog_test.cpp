// The relation dialog: what it shows for a relation, its field lists, and
// what OK writes or refuses.
#include "diagramfixture.h"

#include "platform/connection.h"
#include "platform/odbcconnection.h"
#include "platform/recordset.h"
#include "ui/main/frmshema.h"
#include "ui/editors/frmobjectrel.h"

#include <QLineEdit>
#include <QSqlDatabase>

using platform::MemoryRecordset;

namespace {

// A destination that answers every statement with fixed rows and records what it was asked.
class FakeDestination final : public platform::Connection {
public:
    // The rows are given once and returned for whatever statement is asked, so a test using this
    // class checks what was asked and how the answer is shown, not what the SQL would select.
    explicit FakeDestination(QVector<QVector<QVariant>> rows) : m_rows(std::move(rows)) {}
    bool isOpen() const override { return true; }
    void close() override {}
    int execute(const QString &, const QVariantList &) override { return 0; }
    std::unique_ptr<platform::Recordset> openRecordset(const QString &sql,
                                                       const QVariantList &params) override
    {
        // Statement and parameters are appended together, so entry i of one list belongs to entry
        // i of the other.
        statements.append(sql);
        parameters.append(params);
        using Column = MemoryRecordset::Column;
        // Rows must follow this column order: the field's name, then its number. The number ends
        // up as the item data of the combo entry.
        return std::make_unique<MemoryRecordset>(
            QVector<Column>{{QStringLiteral("NAME"), platform::adVarChar},
                            {QStringLiteral("ORDERS"), platform::adInteger}},
            m_rows);
    }
    // A default-constructed QSqlDatabase is invalid, so code that bypasses openRecordset gets
    // nothing usable from this connection.
    QSqlDatabase database() const override { return QSqlDatabase(); }

    QStringList statements;
    QList<QVariantList> parameters;

private:
    QVector<QVector<QVariant>> m_rows;
};

using Items = QList<QPair<QString, int>>;

// Pairs each entry's text with its number, so one comparison covers wording, order and data. An
// entry without data reads as 0, the same as "(Не указан)".
Items itemsOf(const QComboBox *combo)
{
    Items items;
    for (int i = 0; i < combo->count(); ++i)
        items.append({combo->itemText(i), combo->itemData(i).toInt()});
    return items;
}

const QString kCheck = QStringLiteral("Проверьте параметры объединения");

}  // namespace

// Gives the tests two local objects to relate. They are held as indices into the schema, not as
// references, and the tests fetch the object or relation again when they need it.
class RelationDialogTest : public DiagramTest {
protected:
    void SetUp() override
    {
        InitDestTypes();
        state::schema().nDestType = 1;
        // Сотрудники: fields with marks; Отделы: a CODE field second.
        employees = addObject(QStringLiteral("Сотрудники"));
        // The second value is the field's mark, which the dialog shows as a suffix: 5 gives <PK>,
        // 3 gives <FK>, 4 gives <PK><FK> and 2 gives <CODE>, while 0 and 1 add nothing.
        setFields(employees, {{"Табельный номер", 5}, {"ФИО", 1}, {"Отдел", 3}, {"Должность", 4}});
        departments = addObject(QStringLiteral("Отделы"));
        setFields(departments, {{"Наименование", 1}, {"Код", 2}, {"Адрес", 0}});
    }

    // Replaces an object's field list. The count is set first so that the properties exist, and it
    // also drops surplus fields when a shorter list is given later. List position i becomes
    // property i + 1.
    void setFields(qint16 index, const QList<QPair<const char *, int>> &fields)
    {
        cIObject &obj = object(index);
        obj.setPropertyCount(static_cast<qint16>(fields.size()));
        for (int i = 0; i < fields.size(); ++i) {
            obj.setObjectProperty(i + 1, pcDestFName, QString::fromUtf8(fields[i].first));
            obj.setObjectProperty(i + 1, pcPriznak, fields[i].second);
        }
    }

    qint16 employees = 0;
    qint16 departments = 0;
    qint16 relIndex = 0;
};

TEST_F(RelationDialogTest, ANewRelationToALocalObject)
{
    // The 3 is the position of the foreign key field, "Отдел". It comes back below as the selected
    // entry and as DGR_FK.
    relIndex = relate(employees, departments, 3);
    frmObjectRel dialog;
    dialog.FormLoad({relIndex});
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Объединение объектов"));
    EXPECT_EQ(dialog.lblInfo()->text(), QStringLiteral("Объединение объектов Телнира"));
    EXPECT_EQ(dialog.Label1()->text(), QStringLiteral("Левый объект: [Local]"));
    EXPECT_EQ(dialog.Label2()->text(), QStringLiteral("Правый объект: [Local]"));
    EXPECT_EQ(dialog.fldLeft()->text(), QStringLiteral("Сотрудники"));
    EXPECT_EQ(dialog.fldRight()->text(), QStringLiteral("Отделы"));
    EXPECT_EQ(itemsOf(dialog.cmbFK()),
              (Items{{"(Не указан)", 0}, {"Табельный номер <PK>", 1}, {"ФИО", 2},
                     {"Отдел <FK>", 3}, {"Должность <PK><FK>", 4}}));
    // "(Не указан)" takes entry 0, so in a local list the entry index, the item data and the field
    // position are the same number.
    EXPECT_EQ(dialog.cmbFK()->currentIndex(), 3);
    EXPECT_EQ(itemsOf(dialog.cmbPK()),
              (Items{{"(Не указан)", 0}, {"Наименование", 1}, {"Код <CODE>", 2}, {"Адрес", 3}}));
    EXPECT_EQ(dialog.cmbPK()->currentIndex(), 2);  // the CODE field
    EXPECT_EQ(dialog.cmbType()->currentText(), QStringLiteral("один-к-одному"));
    EXPECT_EQ(dialog.cmbType()->count(), 3);

    dialog.cmbType()->setCurrentIndex(2);
    dialog.btnOK_Click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // chosen() is empty until OK accepts, so it is checked before being dereferenced.
    ASSERT_TRUE(dialog.chosen());
    // The dialog hands back its choice and StoreRelation writes it to the schema, so both steps
    // are needed before the relation is compared.
    frmShema::StoreRelation(relIndex, *dialog.chosen());
    const DiagrRelation &relation = state::schema().DiagrRelations.at(1);
    EXPECT_EQ(relation.DGR_RTYPE, 2);
    EXPECT_EQ(relation.DGR_FK, 3);
    EXPECT_EQ(relation.DGR_PK, 2);
    EXPECT_EQ(relation.DGR_LOBJECT, employees);
    EXPECT_EQ(relation.DGR_ROBJECT, departments);
}

TEST_F(RelationDialogTest, ALocalKeyIsAlwaysTheCodeField)
{
    const qint16 index = relate(employees, departments, 4);
    // Key 3 is a valid field, "Адрес", but not the CODE field. The dialog must open at entry 2 all
    // the same, while the type and the foreign key are taken from the relation as stored.
    state::schema().DiagrRelations.at(index).DGR_PK = 3;
    state::schema().DiagrRelations.at(index).DGR_RTYPE = 1;
    relIndex = index;
    frmObjectRel dialog;
    dialog.FormLoad({relIndex});
    EXPECT_EQ(dialog.cmbPK()->currentIndex(), 2);
    EXPECT_EQ(dialog.cmbType()->currentIndex(), 1);
    EXPECT_EQ(dialog.cmbFK()->currentIndex(), 4);
}

TEST_F(RelationDialogTest, OkRefusesAMissingChoice)
{
    // A right object without a CODE field opens at "(Не указан)".
    setFields(departments, {{"Наименование", 1}, {"Адрес", 0}});
    relIndex = relate(employees, departments, 3);
    // A copy, not a reference, so it keeps the old values to compare with after each attempt.
    const DiagrRelation before = state::schema().DiagrRelations.at(1);
    frmObjectRel dialog;
    dialog.FormLoad({relIndex});
    EXPECT_EQ(dialog.cmbPK()->currentIndex(), 0);
    EXPECT_EQ(dialog.cmbPK()->currentText(), QStringLiteral("(Не указан)"));

    // -1 clears a combo box, while 0 selects its first entry: "(Не указан)" in the key lists, but
    // a real type in the type list. The accepted case has to stay last, since it changes the
    // relation that the refused cases compare with. It picks "ФИО" and "Наименование", which carry
    // no key marks, so OK asks for a choice and not for a marked field.
    const struct {
        const char *name;
        int type, fk, pk;
        bool accepted;
    } cases[] = {
        {"key not set", 0, 3, 0, false},
        {"no type", -1, 3, 2, false},
        {"foreign key not set", 0, 0, 2, false},
        {"nothing selected as foreign key", 0, -1, 2, false},
        {"nothing selected as key", 0, 3, -1, false},
        {"all set", 1, 2, 1, true},
    };
    for (const auto &c : cases) {
        // One dialog serves all cases, so the previous result is cleared first.
        dialog.setResult(0);
        dialog.cmbType()->setCurrentIndex(c.type);
        dialog.cmbFK()->setCurrentIndex(c.fk);
        dialog.cmbPK()->setCurrentIndex(c.pk);
        if (!c.accepted)
            prompt.expect(box(kCheck, QStringLiteral("Внимание"), PromptIcon::Critical),
                          PromptAnswer::Ok);
        dialog.btnOK_Click();
        prompt.verifyDone();
        // Whatever was chosen is stored even in a refused case, so a choice that should not exist
        // would show up in the comparisons below.
        if (dialog.chosen())
            frmShema::StoreRelation(relIndex, *dialog.chosen());
        const DiagrRelation &relation = state::schema().DiagrRelations.at(1);
        if (c.accepted) {
            EXPECT_EQ(dialog.result(), QDialog::Accepted) << c.name;
            EXPECT_EQ(relation.DGR_RTYPE, 1);
            EXPECT_EQ(relation.DGR_FK, 2);
            EXPECT_EQ(relation.DGR_PK, 1);
        } else {
            EXPECT_EQ(dialog.result(), 0) << c.name;
            EXPECT_EQ(relation.DGR_FK, before.DGR_FK) << c.name;
            EXPECT_EQ(relation.DGR_PK, before.DGR_PK) << c.name;
            EXPECT_EQ(relation.DGR_RTYPE, before.DGR_RTYPE) << c.name;
        }
    }
}

TEST_F(RelationDialogTest, CloseLeavesTheRelation)
{
    relIndex = relate(employees, departments, 3);
    frmObjectRel dialog;
    dialog.FormLoad({relIndex});
    dialog.cmbType()->setCurrentIndex(2);
    dialog.btnClose_Click();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    // The type picked in the dialog is dropped, and so is the key: the dialog opened with the CODE
    // field selected, yet DGR_PK is still 0.
    EXPECT_EQ(state::schema().DiagrRelations.at(1).DGR_RTYPE, 0);
    EXPECT_EQ(state::schema().DiagrRelations.at(1).DGR_PK, 0);
}

TEST_F(RelationDialogTest, ExternalItemsAreReadFromTheDestination)
{
    struct Case {
        const char *name;
        const QString &kind;
        const char *statementPart;  // empty: no statement
    };
    const Case cases[] = {
        {"dictionary", ObjectGroup::Brastin, "EDIT_FIELD_CLASS"},
        {"dictionary of Зентра", ObjectGroup::Zentra, "EDIT_FIELD_CLASS"},
        {"table", ObjectGroup::SqlTables, "syscolumns"},
        {"staff", ObjectGroup::Staff, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const qint16 item = addObject(QStringLiteral("Справочник"), kLocationExternal);
        // The apostrophe would break a statement that had the code pasted into it. The checks
        // below want the code absent from the SQL and present, unaltered, as the bound parameter.
        object(item).setDestProperty(pcDestCode, QStringLiteral("DICT_O'NEIL"));
        object(item).setDestProperty(pcDestGroup, c.kind);
        // A fresh connection per case starts with empty records. The test keeps its own shared
        // pointer so that it can read them after the dialog has used the connection.
        auto destination = std::make_shared<FakeDestination>(
            QVector<QVector<QVariant>>{{QStringLiteral("Код"), 3}, {QStringLiteral("Наименование"), 1}});
        state::connections().cnnDest = destination;
        const qint16 index = relate(employees, item, 3);
        state::schema().DiagrRelations.at(index).DGR_PK = 1;
        relIndex = index;

        frmObjectRel dialog;
        dialog.FormLoad({relIndex});
        EXPECT_EQ(dialog.Label2()->text(), QStringLiteral("Правый объект: [External]"));
        // An empty string starts with its terminating zero, so the test is false for the kind that
        // must send no statement.
        if (*c.statementPart) {
            ASSERT_EQ(destination->statements.size(), 1);
            EXPECT_TRUE(destination->statements[0].contains(QLatin1String(c.statementPart)));
            EXPECT_FALSE(destination->statements[0].contains(QStringLiteral("DICT_O")));
            EXPECT_EQ(destination->parameters[0], QVariantList{QStringLiteral("DICT_O'NEIL")});
            EXPECT_EQ(itemsOf(dialog.cmbPK()),
                      (Items{{"(Не указан)", 0}, {"Код", 3}, {"Наименование", 1}}));
            // The field numbers, 3 then 1, differ from the row positions on purpose. Stored key 1
            // is matched by item data and found at entry 2; selecting by position would give entry
            // 1.
            EXPECT_EQ(dialog.cmbPK()->currentIndex(), 2);  // the stored key 1
        } else {
            // Without a statement the list holds just the placeholder, so there is no key to
            // choose and OK is refused.
            EXPECT_TRUE(destination->statements.isEmpty());
            EXPECT_EQ(itemsOf(dialog.cmbPK()), (Items{{"(Не указан)", 0}}));
            prompt.expect(box(kCheck, QStringLiteral("Внимание"), PromptIcon::Critical),
                          PromptAnswer::Ok);
            dialog.btnOK_Click();
        }
    }
}

TEST_F(RelationDialogTest, FailuresAreReported)
{
    const qint16 item = addObject(QStringLiteral("Справочник"), kLocationExternal);
    object(item).setDestProperty(pcDestCode, QStringLiteral("DICT"));
    object(item).setDestProperty(pcDestGroup, ObjectGroup::Kalvor);
    relIndex = relate(employees, item, 3);
    {
        // No destination connection.
        prompt.expect(box(QStringLiteral("Сбой в функции LoadFKey(): The connection cannot be used "
                                         "to perform this operation. It is either closed or invalid "
                                         "in this context."),
                          QString(), PromptIcon::None),
                      PromptAnswer::Ok);
        frmObjectRel dialog;
        dialog.FormLoad({relIndex});
        prompt.verifyDone();
        // The failed read leaves the placeholder in the key list and does not stop the rest of the
        // form from loading.
        EXPECT_EQ(itemsOf(dialog.cmbPK()), (Items{{"(Не указан)", 0}}));
        EXPECT_EQ(dialog.cmbType()->count(), 3);  // the rest is filled
    }
    {
        // A relation that does not exist.
        relIndex = 7;
        // The text is accepted unseen here and checked afterwards by its beginning, because the
        // error detail follows the fixed part.
        prompt.expectAny(PromptAnswer::Ok);
        frmObjectRel dialog;
        dialog.FormLoad({relIndex});
        prompt.verifyDone();
        // The count covers the whole test: the connection failure from the first block and this
        // one.
        ASSERT_EQ(prompt.shown().size(), 2);
        EXPECT_TRUE(prompt.shown().last().text.startsWith(
            QStringLiteral("Ошибка в определении свойств отношения: \n")));
        EXPECT_EQ(prompt.shown().last().icon, PromptIcon::None);
        EXPECT_EQ(dialog.fldLeft()->text(), QString());
    }
}

// The field lists of existing destination items, read from the PostgreSQL
// destination model over ODBC.
TEST_F(RelationDialogTest, ExternalItemsOnTheDestination)
{
    const QString dsn = testutil::destinationDsn();
    // Ends the test here when no destination is configured, before a connection is tried.
    SKIP_OR_FAIL_WITHOUT_DESTINATION(dsn);
    state::connections().cnnDest =
        platform::openDestination(dsn, QString(), false, QString(), QString());
    const struct {
        const char *name;
        const QString &kind;
        const char *code;
        Items fields;
    } cases[] = {
        {"dictionary", ObjectGroup::Brastin, "REF_POST",
         {{"(Не указан)", 0}, {"Категория должности", 1}, {"Краткое наименование", 2}}},
        {"table", ObjectGroup::SqlTables, "departments",
         {{"(Не указан)", 0}, {"LINK", 1}, {"CODE", 2}, {"NAME", 3}, {"MYSELF", 4}}},
    };
    for (const auto &c : cases) {
        const qint16 item = addObject(QString::fromUtf8(c.name), kLocationExternal);
        object(item).setDestProperty(pcDestCode, QString::fromUtf8(c.code));
        object(item).setDestProperty(pcDestGroup, c.kind);
        frmObjectRel dialog;
        // Called directly with the combo box to fill, so no relation has to be created for these
        // objects.
        dialog.LoadExternalProp(item, dialog.cmbPK());
        Items fields = itemsOf(dialog.cmbPK());
        // Sorts by field number so that the comparison does not depend on the order the rows
        // arrive in. It starts at the second entry to leave the placeholder in front.
        std::sort(fields.begin() + 1, fields.end(),
                  [](const auto &a, const auto &b) { return a.second < b.second; });
        EXPECT_EQ(fields, c.fields) << c.name;
    }
}
