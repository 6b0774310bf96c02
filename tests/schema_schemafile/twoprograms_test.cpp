// Two programs on one schema file: a save over a stored schema that another
// program saved since this one loaded it asks first, and No leaves the other
// program's save in the file. The other program is this test binary run again
// (the disabled test below, selected by filter).
#include "fixture.h"

#include "platform/prompt.h"
#include "platform/secrets.h"
#include "schema/ciobject.h"
#include "schema/decl.h"
#include "schema/shemasave.h"
#include "scriptedprompt.h"

#include <QCoreApplication>
#include <QProcess>

using namespace platform;

namespace {

const QString kName = QStringLiteral("Общая");

PromptRequest changedQuestion(const QString &path)
{
    return {QStringLiteral("Схема конвертирования 'Общая' в файле ") + path
                + QStringLiteral(" изменена после загрузки: ее сохранила другая программа или "
                                 "другое окно.\nЗаменить ее схемой, открытой здесь? (Нет: файл не "
                                 "изменится)"),
            QStringLiteral("Сохранение"), PromptIcon::Question, PromptButtons::YesNo};
}

}  // namespace

// The other program: opens the schema, changes an object's statement, saves.
TEST_F(SchemaFileTest, DISABLED_OtherProgramSavesChild)
{
    const QString path = qEnvironmentVariable("SHEMA_OTHER_FILE");
    if (path.isEmpty())
        GTEST_SKIP();
    platform::setSecretKeyFile(qEnvironmentVariable("SHEMA_OTHER_KEY"));
    ASSERT_TRUE(open(path, kName));
    state::schema().object(1).setSQL(QStringLiteral("SELECT * FROM T1 -- other program"));
    ScriptedPrompt prompt;  // no box: nobody else saved since this one loaded
    EXPECT_TRUE(SaveShema());
}

TEST_F(SchemaFileTest, ASaveOverAnotherProgramsSaveAsksFirst)
{
    const QString path = file(QStringLiteral("shared.mdb"));
    buildLargeSchema(kName, 2, 3, QStringLiteral("first"));
    saveAsNew(path);
    const QStringList saved = dumpFile(path);

    QProcess other;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("SHEMA_OTHER_FILE"), path);
    environment.insert(QStringLiteral("SHEMA_OTHER_KEY"), platform::secretKeyFile());
    other.setProcessEnvironment(environment);
    other.setProcessChannelMode(QProcess::MergedChannels);
    other.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=SchemaFileTest.DISABLED_OtherProgramSavesChild"),
                 QStringLiteral("--gtest_also_run_disabled_tests")});
    ASSERT_TRUE(other.waitForFinished(60000));
    ASSERT_EQ(other.exitCode(), 0) << other.readAll().toStdString();
    const QStringList otherSave = dumpFile(path);
    ASSERT_NE(otherSave, saved);
    ASSERT_TRUE(otherSave.join('\n').contains(QStringLiteral("other program")));

    // This program changed its copy meanwhile. No: the file keeps the other save.
    SchemaState &s = state::schema();
    s.object(2).setSQL(QStringLiteral("SELECT * FROM T2 -- this program"));
    s.bShemaChanged = true;
    {
        ScriptedPrompt prompt;
        prompt.expect(changedQuestion(path), PromptAnswer::No);
        EXPECT_FALSE(SaveShema());
        prompt.verifyDone();
    }
    EXPECT_EQ(dumpFile(path), otherSave);
    EXPECT_TRUE(s.bShemaChanged);

    // Yes: this program's schema replaces it; the next save asks nothing.
    {
        ScriptedPrompt prompt;
        prompt.expect(changedQuestion(path), PromptAnswer::Yes);
        EXPECT_TRUE(SaveShema());
        prompt.verifyDone();
    }
    EXPECT_FALSE(s.bShemaChanged);
    s.object(1).setSQL(QStringLiteral("SELECT * FROM T1 -- this program again"));
    {
        ScriptedPrompt prompt;
        EXPECT_TRUE(SaveShema());
    }
    const QStringList mine = dumpSchema();
    forgetSchema();
    ASSERT_TRUE(open(path, kName));
    EXPECT_EQ(dumpSchema(), mine);
    EXPECT_FALSE(dumpFile(path).join('\n').contains(QStringLiteral("other program")));
}
