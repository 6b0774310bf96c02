/*
 * Lets the user join the two objects of a diagram relation by a foreign-key field of the left one
 * and a key of the right one. open() builds the dialog, FormLoad() copies the relation from the
 * program-wide schema into the controls, and btnOK_Click() turns the selections into a result
 * without writing to the schema. The key lists come either from an object's own properties or from
 * a query on the destination connection. A foreign key is handled as a row number, a primary key
 * as the item data of its row.
 */
#include "ui/editors/frmobjectrel.h"

#include "platform/apperror.h"
#include "platform/connection.h"
#include "platform/errortext.h"
#include "platform/prompt.h"
#include "platform/recordset.h"
#include "schema/decl.h"
#include "schema/destkind.h"
#include "schema/fieldlookups.h"
#include "schema/objects.h"
#include "ui/formhelpers.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using platform::MsgBox;

namespace {

// Row 0 of both key lists, with item data 0. btnOK_Click() refuses row 0, so this text can be
// shown but not chosen as a key.
const QString kNotSet = QStringLiteral("(Не указан)");

// Columns of a destination table with their positions.
const QString kTableColumns = QStringLiteral(
    "SELECT c.name AS NAME, c.colorder AS ORDERS FROM syscolumns c "
    "INNER JOIN sysobjects o ON c.id = o.id WHERE o.name = ?");

// Field definitions of a dictionary.
const QString kDictionaryFields = QStringLiteral(
    "SELECT NAME, ORDERS FROM S_OBJECTS WHERE LINK_SELF IN "
    "(SELECT LINK FROM S_OBJECTS WHERE CODE = ?) "
    "AND LINK_CLASS IN (SELECT LINK FROM S_OBJECTS WHERE CODE = 'EDIT_FIELD_CLASS')");

// The suffix affects the caption only, while the field number is kept as item data. For example,
// mark 4 turns "ID" into "ID <PK><FK>", and an unlisted mark such as 0 adds nothing.
QString markTag(int mark)
{
    switch (mark) {
    case 3:
        return QStringLiteral(" <FK>");
    case 2:
        return QStringLiteral(" <CODE>");
    case 4:
        return QStringLiteral(" <PK><FK>");
    case 5:
        return QStringLiteral(" <PK>");
    default:
        return QString();
    }
}

// Both list loaders end here on an exception. It is reported and not passed on, so FormLoad()
// carries on with whatever rows were added before the failure.
void fkeyFailure(const std::exception &error)
{
    MsgBox(QStringLiteral("Сбой в функции LoadFKey(): ") + platform::errorText(error));
}

}  // namespace

frmObjectRel::frmObjectRel(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmObjectRel"));
    setWindowTitle(QStringLiteral("Объединение объектов"));

    m_lblInfo = new QLabel(this);
    m_lblInfo->setObjectName(QStringLiteral("lblInfo"));
    QFont bold = m_lblInfo->font();
    bold.setBold(true);
    m_lblInfo->setFont(bold);

    auto *frame = new QGroupBox(QStringLiteral("Параметры объединения"), this);
    frame->setObjectName(QStringLiteral("Frame1"));
    auto *form = new QFormLayout(frame);
    m_label1 = new QLabel(QStringLiteral("Левый объект:"), frame);
    m_label2 = new QLabel(QStringLiteral("Правый объект:"), frame);
    m_fldLeft = new QLineEdit(frame);
    m_fldRight = new QLineEdit(frame);
    for (QLineEdit *name : {m_fldLeft, m_fldRight}) {
        QPalette face = name->palette();
        face.setColor(QPalette::Base, face.color(QPalette::Button));
        name->setPalette(face);
    }
    m_cmbFK = new QComboBox(frame);
    m_cmbPK = new QComboBox(frame);
    m_cmbType = new QComboBox(frame);
    m_fldLeft->setObjectName(QStringLiteral("fldLeft"));
    m_fldRight->setObjectName(QStringLiteral("fldRight"));
    m_cmbFK->setObjectName(QStringLiteral("cmbFK"));
    m_cmbPK->setObjectName(QStringLiteral("cmbPK"));
    m_cmbType->setObjectName(QStringLiteral("cmbType"));
    form->addRow(m_label1, m_fldLeft);
    form->addRow(m_label2, m_fldRight);
    form->addRow(new QLabel(QStringLiteral("Внешний ключ:"), frame), m_cmbFK);
    form->addRow(new QLabel(QStringLiteral("Первичный ключ:"), frame), m_cmbPK);
    form->addRow(new QLabel(QStringLiteral("Тип объединения:"), frame), m_cmbType);

    m_btnOK = new QPushButton(QStringLiteral("ОК"), this);
    m_btnOK->setObjectName(QStringLiteral("btnOK"));
    m_btnOK->setDefault(true);
    m_btnClose = new QPushButton(QStringLiteral("Закрыть"), this);
    m_btnClose->setObjectName(QStringLiteral("btnClose"));
    connect(m_btnOK, &QPushButton::clicked, this, &frmObjectRel::btnOK_Click);
    connect(m_btnClose, &QPushButton::clicked, this, &frmObjectRel::btnClose_Click);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_btnOK);
    buttons->addWidget(m_btnClose);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_lblInfo);
    layout->addWidget(frame);
    layout->addLayout(buttons);
    setMinimumWidth(420);
}

std::optional<frmObjectRel::Result> frmObjectRel::open(QWidget *owner, const Input &input)
{
    // The dialog lives only for this call, so the result is copied out before it is destroyed. It
    // stays empty unless btnOK_Click() filled it.
    frmObjectRel dialog(owner);
    dialog.FormLoad(input);
    dialog.exec();
    return dialog.m_result;
}

void frmObjectRel::FormLoad(const Input &input)
{
    m_input = input;
    // Clears an earlier choice, so that loading the form again and closing it cannot return the
    // previous result.
    m_result.reset();
    SchemaState &schema = state::schema();
    // DestTypes is used from index 1, so 0 counts as no type. For anything but Telnira the lists
    // stay empty, and btnOK_Click() then refuses because no relation type is selected.
    if (schema.nDestType < 1 || schema.nDestType >= qint16(schema.DestTypes.size())
        || schema.DestTypes.at(schema.nDestType).name != kDestTypeTelnira)
        return;
    try {
        const qint16 index = m_input.relation;
        // Relations are numbered from 1. The default Input value 0 therefore raises the subscript
        // error, which the handler below shows.
        if (index < 1 || index > schema.nDiagrRelCount)
            throw platform::AppError(platform::Error::Subscript);
        const DiagrRelation relation = schema.DiagrRelations.at(index);
        const cIObject &left = schema.object(relation.DGR_LOBJECT);
        const cIObject &right = schema.object(relation.DGR_ROBJECT);

        m_lblInfo->setText(QStringLiteral("Объединение объектов Телнира"));
        m_label1->setText(QStringLiteral("Левый объект:") + QStringLiteral(" [") + left.Location()
                          + QStringLiteral("]"));
        m_fldLeft->setText(left.ObjectName());
        m_label2->setText(QStringLiteral("Правый объект:") + QStringLiteral(" [")
                          + right.Location() + QStringLiteral("]"));
        m_fldRight->setText(right.ObjectName());

        LoadLocalProp(relation.DGR_LOBJECT, m_cmbFK);
        // LoadLocalProp() puts property i on row i, so the stored number serves directly as the
        // row: DGR_FK 3 selects the third property and 0 the "not set" row. A number beyond the
        // list selects nothing.
        m_cmbFK->setCurrentIndex(relation.DGR_FK < m_cmbFK->count() ? relation.DGR_FK : -1);

        qint32 key = 0;
        // For a local right object the key preselected is the one PropIndexByRole() finds, and the
        // stored DGR_PK is not consulted. For an external one DGR_PK is matched against the column
        // positions read from the destination.
        if (right.Location() == kLocationLocal) {
            LoadLocalProp(relation.DGR_ROBJECT, m_cmbPK);
            key = PropIndexByRole(right, 2);
        } else {
            LoadExternalProp(relation.DGR_ROBJECT, m_cmbPK);
            key = relation.DGR_PK;
        }
        // Looked up by item data because external rows carry ORDERS, which need not equal the row
        // number: a column with ORDERS 7 may stand on row 2.
        m_cmbPK->setCurrentIndex(ComboIndexByItemData(m_cmbPK, key));

        m_cmbType->clear();
        // The order is significant, since the row number is the stored relation type, from 0 to 2.
        // A stored value outside that range leaves the box without a selection.
        m_cmbType->addItems({QStringLiteral("один-к-одному"), QStringLiteral("один-ко-многим"),
                             QStringLiteral("многие-к-одному")});
        m_cmbType->setCurrentIndex(relation.DGR_RTYPE >= 0 && relation.DGR_RTYPE < 3
                                       ? relation.DGR_RTYPE
                                       : -1);
    } catch (const std::exception &error) {
        MsgBox(QStringLiteral("Ошибка в определении свойств отношения: ") + QStringLiteral("\n")
               + platform::errorText(error));
    }
}

// Adds property i with item data i after the "not set" row, so four properties give rows 0 to 4.
// The foreign key depends on this equality of row and property number, so rows must not be sorted
// or skipped.
void frmObjectRel::LoadLocalProp(qint16 n, QComboBox *list)
{
    try {
        list->clear();
        list->addItem(kNotSet, 0);
        const cIObject &object = state::schema().object(n);
        for (qint16 i = 1; i <= object.PropertyCount(); ++i) {
            list->addItem(object.ObjectProperty(i, pcDestFName).toString()
                              + markTag(object.ObjectProperty(i, pcPriznak).toInt()),
                          i);
        }
    } catch (const std::exception &error) {
        fkeyFailure(error);
    }
}

// The destination item's code is bound to the query's placeholder, and its kind decides between
// table columns and dictionary fields. Other kinds return early with only the "not set" row.
void frmObjectRel::LoadExternalProp(qint16 n, QComboBox *list)
{
    try {
        list->clear();
        list->addItem(kNotSet, 0);
        const cIObject &object = state::schema().object(n);
        const QString code = object.DestProperty(pcDestCode).toString();
        const DestKind kind = destKind(object);
        QString sql;
        if (kind == DestKind::SqlTables)
            sql = kTableColumns;
        else if (isDictionaryKind(kind))
            sql = kDictionaryFields;
        else
            return;
        const std::shared_ptr<platform::Connection> cnn = state::connections().cnnDest;
        // Thrown inside the try block so that fkeyFailure() reports it. The list keeps its "not
        // set" row, which btnOK_Click() does not accept.
        if (!cnn || !cnn->isOpen())
            throw platform::AppError(platform::Error::ConnectionClosed,
                                     QStringLiteral("Connection"));
        std::unique_ptr<platform::Recordset> rows = cnn->openRecordset(sql, {code});
        for (; !rows->eof(); rows->moveNext()) {
            list->addItem(rows->value(QStringLiteral("NAME")).toString(),
                          rows->value(QStringLiteral("ORDERS")).toInt());
        }
        rows->close();
    } catch (const std::exception &error) {
        fkeyFailure(error);
    }
}

void frmObjectRel::btnOK_Click()
{
    auto refuse = [](const QString &text) {
        MsgBox(text, platform::PromptButtons::Ok, platform::PromptIcon::Critical,
               QStringLiteral("Внимание"));
    };
    const QString check = QStringLiteral("Проверьте параметры объединения");
    // For the keys, 0 is refused along with -1, because row 0 means "not set". The type list has
    // no such row, so its row 0 is a valid choice.
    if (m_cmbType->currentIndex() < 0 || m_cmbFK->currentIndex() <= 0
        || m_cmbPK->currentIndex() <= 0) {
        refuse(check);
        return;
    }
    try {
        const SchemaState &schema = state::schema();
        const qint16 index = m_input.relation;
        // Checked again against the present relation count. A number that is no longer valid shows
        // an error and keeps the dialog open without a result.
        if (index < 1 || index > schema.nDiagrRelCount)
            throw platform::AppError(platform::Error::Subscript);
        // The foreign key is taken as a row number and the primary key as item data, mirroring
        // FormLoad(). Type row 1, foreign-key row 3 and a key row with data 7 give {1, 3, 7}.
        m_result = Result{static_cast<qint16>(m_cmbType->currentIndex()),
                          static_cast<qint16>(m_cmbFK->currentIndex()),
                          static_cast<qint16>(m_cmbPK->currentData().toInt())};
    } catch (const std::exception &error) {
        refuse(platform::errorText(error));
        return;
    }
    accept();
}

void frmObjectRel::btnClose_Click()
{
    reject();
}
