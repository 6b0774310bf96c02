// Shared set-up of the command tests: a scratch settings store and schema
// folder, the scripted prompt, a fake common file dialog, a script of modal
// dialogs (each step fills a dialog and presses its buttons) and the main
// window installed as objMainForm.
#pragma once

#include "engine/enginestate.h"
#include "schema/decl.h"
#include "schema/objects.h"
#include "schema/shemaports.h"
#include "mainwindowfixture.h"
#include "fakeports.h"
#include "scriptedprompt.h"
#include "testutil.h"
#include "ui/editors/frmadditem.h"
#include "ui/editors/frmcnnoptions.h"
#include "ui/editors/frmshemaprop.h"
#include "ui/editors/modaldialog.h"
#include "ui/main/frmmain.h"
#include "ui/main/notewindow.h"
#include "ui/main/objectlistview.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTextEdit>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using platform::PromptAnswer;
using platform::PromptButtons;
using platform::PromptIcon;

class CommandsTest : public MainWindowFixture {
protected:
    using DialogStep = std::function<void(QDialog &)>;

    void SetUp() override
    {
        MainWindowFixture::SetUp();
        ASSERT_TRUE(folder.isValid());
        setModalRunner([this](QDialog &dialog) {
            ASSERT_FALSE(m_dialogs.isEmpty())
                << "unexpected dialog " << dialog.objectName().toStdString();
            DialogStep step = m_dialogs.takeFirst();
            ++dialogsShown;
            step(dialog);
        });
    }

    void TearDown() override
    {
        EXPECT_TRUE(m_dialogs.isEmpty()) << m_dialogs.size() << " scripted dialogs not shown";
        MainWindowFixture::TearDown();
    }

    void formCreated(frmMain &window) override
    {
        auto dialog = std::make_unique<ScriptedFileDialog>();
        files = dialog.get();
        window.setCmnDlg(std::move(dialog));
    }

    // The next modal dialog is handed to step (which must be a dialog of type D).
    template <class D>
    void onDialog(std::function<void(D &)> step)
    {
        m_dialogs.append([step](QDialog &dialog) {
            auto *typed = qobject_cast<D *>(&dialog);
            ASSERT_NE(typed, nullptr) << "dialog " << dialog.objectName().toStdString();
            step(*typed);
        });
    }

    // The properties dialog filled and confirmed.
    void onNewSchema(const QString &name, bool useTable = false)
    {
        onDialog<frmShemaProp>([name, useTable](frmShemaProp &dialog) {
            dialog.fldName()->setText(name);
            dialog.cmbDestType()->setCurrentIndex(0);
            dialog.cmbDestType_Click();
            dialog.chkUseTable()->setChecked(useTable);
            dialog.btnOK()->click();
        });
    }

    // The schema chooser choosing the schema named name ("" = Close).
    void onChooseSchema(const QString &name)
    {
        onDialog<frmAddItem>([name](frmAddItem &dialog) {
            if (name.isEmpty()) {
                dialog.btnCancel()->click();
                return;
            }
            const auto found = dialog.List1()->findItems(name, Qt::MatchExactly);
            ASSERT_EQ(found.size(), 1) << name.toStdString();
            dialog.List1()->setCurrentItem(found.first());
            dialog.btnAdd()->click();
        });
    }

    QString path(const QString &name) const { return folder.filePath(name); }

    bool enabled(const QString &name) { return form().menuAction(name)->isEnabled(); }

    // The menu entry's command, as a click runs it.
    void click(const QString &name)
    {
        QAction *action = form().menuAction(name);
        ASSERT_TRUE(action->isEnabled()) << name.toStdString();
        action->trigger();
    }

    void expectSaveQuestion(const QString &name, PromptAnswer answer)
    {
        prompt.expect({QStringLiteral("Сохранить схему '") + name + QStringLiteral("'?"),
                       QStringLiteral("Сообщение"), PromptIcon::Question, PromptButtons::YesNo},
                      answer);
    }

    void expectConnectOffer(PromptAnswer answer)
    {
        prompt.expect({QStringLiteral("Соединение с сервером не установлено. Попытаться "
                                      "установить соединение по текущим настройкам схемы"),
                       QStringLiteral("Проверка соединения"), PromptIcon::Question,
                       PromptButtons::YesNo},
                      answer);
    }

    // Creates schema name through the create command and saves it into file
    // (Save As when no file is in use yet).
    void createAndSave(const QString &name, const QString &file)
    {
        if (state::schema().strShemaName != kNoSchemaName)
            expectSaveQuestion(state::schema().strShemaName, PromptAnswer::No);
        onNewSchema(name);
        click(QStringLiteral("mnuCreate"));
        if (state::schema().strShemaFile.isEmpty())
            files->answers << file;
        click(QStringLiteral("mnuSave"));
    }

    QStringList shemaListItems()
    {
        QStringList items;
        for (int i = 0; i < form().cmbShemaList()->count(); ++i)
            items << form().cmbShemaList()->itemText(i);
        return items;
    }

    ScriptedFileDialog *files = nullptr;
    QTemporaryDir folder;
    int dialogsShown = 0;

private:
    QList<DialogStep> m_dialogs;
};
