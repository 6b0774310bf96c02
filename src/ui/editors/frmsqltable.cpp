/*
 * Lets the user pick one table or view of the source SQL Server by name. Choosing a kind connects
 * to the server if the shared state says it is not connected yet, then refills the list from
 * sysobjects. OK stores the selected name and closes the dialog, and open hands that name to its
 * caller. The connection lives in state::connections(), so one made here stays available after the
 * dialog is gone.
 */
#include "ui/editors/frmsqltable.h"

#include "engine/sourcereader.h"
#include "platform/connection.h"
#include "platform/errortext.h"
#include "platform/prompt.h"
#include "platform/recordset.h"
#include "schema/decl.h"
#include "schema/objects.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

using platform::MsgBox;

void FillSqlObjectList(QListWidget *lst, const QString &strXType, platform::Connection *cnn)
{
    // Declared outside the try block so that the handler can still close a recordset whose reading
    // failed halfway.
    std::unique_ptr<platform::Recordset> rs;
    try {
        // A missing connection is thrown as an error so that it reaches the user through the same
        // message box as a failed query.
        if (!cnn)
            throw std::runtime_error("Соединение с сервером-источником не установлено");
        // The kind is bound, not pasted into the statement.
        state::schema().strSQL =
            QStringLiteral("Select id,name from sysobjects where xtype = ? Order by 2");
        rs = cnn->openRecordset(state::schema().strSQL, {strXType});
        const int name = rs->indexOf(QStringLiteral("name"));
        for (; !rs->eof(); rs->moveNext())
            lst->addItem(rs->value(name).toString());
        rs->close();
    } catch (const std::exception &error) {
        if (rs)
            rs->close();
        MsgBox(platform::errorText(error));
    }
}

frmSQLTable::frmSQLTable(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmSQLTable"));
    setWindowTitle(QStringLiteral("Выбор объекта SQL Server"));

    m_cmbType = new QComboBox(this);
    m_cmbType->setObjectName(QStringLiteral("cmbType"));
    m_cmbType->addItem(QStringLiteral("Таблица"), 1);
    m_cmbType->addItem(QStringLiteral("Представление"), 2);
    // No kind is preselected, so the list stays empty and no connection is needed until the user
    // picks one.
    m_cmbType->setCurrentIndex(-1);
    m_lblList = new QLabel(QStringLiteral("Список:"), this);
    m_lblList->setObjectName(QStringLiteral("lblList"));
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("List1"));
    m_lblSourceInfo = new QLabel(this);
    m_lblSourceInfo->setObjectName(QStringLiteral("lblSourceInfo"));
    m_btnOK = new QPushButton(QStringLiteral("OK"), this);
    m_btnOK->setObjectName(QStringLiteral("btnOK"));
    m_btnOK->setDefault(true);
    m_btnCancel = new QPushButton(QStringLiteral("Отмена"), this);
    m_btnCancel->setObjectName(QStringLiteral("btnCancel"));

    auto *grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Тип объекта:"), this), 0, 0);
    grid->addWidget(m_cmbType, 0, 1);
    grid->addWidget(m_lblList, 1, 0, 1, 2);
    grid->addWidget(m_list, 2, 0, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Соединение:"), this), 3, 0);
    grid->addWidget(m_lblSourceInfo, 3, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_btnOK);
    buttons->addWidget(m_btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);

    // activated fires on each choice by the user, even of the kind already shown, so picking it
    // again reloads the list.
    connect(m_cmbType, &QComboBox::activated, this, [this] { cmbType_Click(); });
    connect(m_btnOK, &QPushButton::clicked, this, &frmSQLTable::btnOK_Click);
    connect(m_btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    // Load.
    m_lblSourceInfo->setText(SourceTypeCaption(stSqlServer));
}

// Closing without OK leaves m_chosen empty, which the caller sees as no choice.
std::optional<QString> frmSQLTable::open(QWidget *owner)
{
    frmSQLTable dialog(owner);
    dialog.exec();
    return dialog.m_chosen;
}

void frmSQLTable::cmbType_Click()
{
    if (m_cmbType->currentIndex() < 0)
        return;
    try {
        QString kind;
        if (m_cmbType->currentData().toInt() == 1) {
            m_lblList->setText(QStringLiteral("Список таблиц:"));
            kind = QStringLiteral("U");
        } else {
            m_lblList->setText(QStringLiteral("Список представлений:"));
            kind = QStringLiteral("V");
        }
        ConnectionState &cnn = state::connections();
        if (!cnn.bSrcConnected) {
            // The result is kept in the shared flag: after a success the next choice skips this
            // step, after a failure it tries again.
            cnn.bSrcConnected = ConnectSqlServer(cnn.strSrcServer, cnn.strSrcDatabase,
                                                 cnn.bSrcWinAuth, cnn.cnnSource, cnn.strSrcUser,
                                                 cnn.strSrcPassword);
            if (!cnn.bSrcConnected)
                return;
        }
        // FillSqlObjectList appends, so the names of the previous kind have to go first.
        m_list->clear();
        FillSqlObjectList(m_list, kind, cnn.cnnSource.get());
    } catch (const std::exception &error) {
        MsgBox(platform::errorText(error));
    }
}

void frmSQLTable::btnOK_Click()
{
    // A list can have a current item that is not selected, so both are checked; without a
    // selection OK does nothing and the dialog stays open.
    QListWidgetItem *item = m_list->currentItem();
    if (!item || !item->isSelected())
        return;
    m_chosen = item->text();
    accept();
}
