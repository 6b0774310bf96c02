// Shared set-up of the protocol tests: a scratch program folder, a plain text
// box, a main window that records what the box showed when the message loop
// ran, and the scripted prompt.
#pragma once

#include "seams.h"
#include "engine/cprotokol.h"
#include "platform/programfolder.h"
#include "fakeports.h"
#include "scriptedprompt.h"
#include "testutil.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// Records the box's text each time the message loop is let run.
class EventLoopForm final : public NullMainForm {
public:
    explicit EventLoopForm(const ProtocolSink &box) : m_box(box)
    {
        setMainForm(this);
    }
    ~EventLoopForm() override { setMainForm(nullptr); }

    void doEvents() override { painted.append(m_box.text()); }

    QStringList painted;

private:
    const ProtocolSink &m_box;
};

class ProtocolTest : public ::testing::Test {
protected:
    ScopedProgramFolder m_programFolder;  // reset when the test ends

    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        ASSERT_TRUE(QDir(m_root.path()).mkdir(QStringLiteral("program")));
        m_programFolder.set(folder());
        protocol.setRichTextBox(&box);
    }

    void TearDown() override
    {
        prompt.verifyDone();
    }

    // The program folder, inside a scratch root that holds nothing else.
    QString folder() const { return m_root.filePath(QStringLiteral("program")); }
    QString root() const { return m_root.path(); }
    QString pathOf(const QString &name) const { return QDir(folder()).filePath(name); }

    QStringList filesIn(const QString &dir) const
    {
        return QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                                   QDir::Name);
    }

    QByteArray contentOf(const QString &name) const
    {
        QFile file(pathOf(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    void writeFile(const QString &path, const QByteArray &content) const
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    ScriptedPrompt prompt;
    StringSink box;
    cProtokol protocol;

private:
    QTemporaryDir m_root;
};
