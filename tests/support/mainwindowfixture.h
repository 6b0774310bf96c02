// A fixture for window tests: a scratch per-user settings store, the scripted
// prompt, and a main window created on first use and installed as objMainForm.
// The window and every program-wide state go before the next test starts.
#pragma once

#include "seams.h"
#include "engine/enginestate.h"
#include "schema/mainformport.h"
#include "scriptedprompt.h"
#include "ui/main/frmmain.h"

#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

class MainWindowFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_settingsDir.isValid());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_settingsDir.path());
    }

    void TearDown() override
    {
        if (m_form) {
            m_form->hide();
            m_form.reset();
        }
        setMainForm(nullptr);
        // Open connections go before Qt SQL's own statics do at exit.
        state::resetAll();
        prompt.verifyDone();
    }

    frmMain &form()
    {
        if (!m_form) {
            m_form = std::make_unique<frmMain>();
            setMainForm(m_form.get());
            formCreated(*m_form);
        }
        return *m_form;
    }

    // Called once the window exists and is installed.
    virtual void formCreated(frmMain &) {}

    // Shows the modal dialogs through runner until the test ends.
    void setModalRunner(ModalRunner runner) { m_modalRunner.set(std::move(runner)); }

    ScriptedPrompt prompt;

private:
    ScopedModalRunner m_modalRunner;
    QTemporaryDir m_settingsDir;
    std::unique_ptr<frmMain> m_form;
};
