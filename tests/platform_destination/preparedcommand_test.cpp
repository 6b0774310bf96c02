// A catalogue command is prepared once on a connection and then only bound and
// executed; given another connection, or its connection closed and opened anew,
// it is prepared again there. Prepares are counted through the command's seam.
#include "seams.h"
#include "engine/cconvert.h"
#include "engine/enginestate.h"
#include "engine/preparecommands.h"
#include "platform/apperror.h"
#include "platform/command.h"
#include "schema/decl.h"
#include "scratchdestination.h"

#include <QStringList>
#include <gtest/gtest.h>

using namespace platform;

namespace {

class PreparedCommand : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!dest.available())
            GTEST_SKIP() << dest.skipReason().toStdString();
        dest.makeCurrent();
        state::engine().objConvert = std::make_shared<cConvert>();
        PrepareConvertOnce();
        m_observer.set([this](const QString &text) { prepared.append(text); });
    }

    ScopedPrepareObserver m_observer;

    // One key-map row through os_InsertCollation on cnn; gives nothing back.
    void addKeyMapRow(const std::shared_ptr<Connection> &cnn, int link)
    {
        Command &cmd = state::engine().objConvert->cmdInsertCollation();
        cmd.activeConnection = cnn;
        cmd.setValue("LINK", link);
        cmd.setValue("OBJECT", "REF_POST");
        cmd.setValue("FIELDCODE1", "CODE");
        cmd.setValue("FIELDNEWVALUE", QString::number(link));
        cmd.setValue("FIELDORIGVALUE1", QString::number(link));
        cmd.setValue("FIELDCODE2", "");
        cmd.setValue("FIELDORIGVALUE2", "");
        cmd.setValue("I_OBJECT", "Должности");
        cmd.execute();
    }

    // os_GetCode, whose output is read back after every call.
    QString newCode(const std::shared_ptr<Connection> &cnn, const QString &code)
    {
        Command &cmd = *state::engine().cmdGetCode;
        cmd.activeConnection = cnn;
        cmd.setValue("CODE", code);
        cmd.setValue("OBJECTCODE", "REF_POST");
        cmd.execute();
        return cmd.value("NewCode").toString();
    }

    int keyMapRows()
    {
        auto rs = dest.connection->openRecordset("SELECT count(*) FROM convert_table");
        return rs->value(0).toInt();
    }

    ScratchDestination dest;
    QStringList prepared;
};

const QString kCollation = QStringLiteral("{call os_InsertCollation(?, ?, ?, ?, ?, ?, ?, ?)}");
const QString kGetCode = QStringLiteral("{call os_GetCode(?, ?, ?)}");

}  // namespace

TEST_F(PreparedCommand, PreparedOncePerConnectionAndAgainOnAnother)
{
    for (int link = 1; link <= 5; ++link)
        addKeyMapRow(dest.connection, link);
    EXPECT_EQ(newCode(dest.connection, "A1"), "A1");
    EXPECT_EQ(newCode(dest.connection, "B2"), "B2");
    EXPECT_EQ(prepared, QStringList({kCollation, kGetCode}));
    EXPECT_EQ(keyMapRows(), 5);

    // Another destination connection: the same command is prepared there once.
    std::shared_ptr<Connection> other = dest.openAnother();
    prepared.clear();
    for (int link = 6; link <= 8; ++link)
        addKeyMapRow(other, link);
    EXPECT_EQ(prepared, QStringList({kCollation}));

    // Back on the first connection, its statement is still prepared.
    prepared.clear();
    addKeyMapRow(dest.connection, 9);
    EXPECT_TRUE(prepared.isEmpty());
    EXPECT_EQ(keyMapRows(), 9);
}

TEST_F(PreparedCommand, ReconnectedConnectionPreparesAgain)
{
    addKeyMapRow(dest.connection, 1);
    addKeyMapRow(dest.connection, 2);
    ASSERT_EQ(prepared.size(), 1);

    // Closed: the command fails cleanly, as it did before reuse.
    dest.connection->close();
    Command &cmd = state::engine().objConvert->cmdInsertCollation();
    EXPECT_THROW(cmd.execute(), AppError);

    // Opened again under the same connection object: prepared anew, and it works.
    ASSERT_TRUE(dest.connection->database().open());
    prepared.clear();
    addKeyMapRow(dest.connection, 3);
    addKeyMapRow(dest.connection, 4);
    EXPECT_EQ(prepared, QStringList({kCollation}));
    EXPECT_EQ(keyMapRows(), 4);
}

TEST_F(PreparedCommand, FailedCallIsPreparedAfreshAndLeavesNoOutput)
{
    EXPECT_EQ(newCode(dest.connection, "A1"), "A1");
    Command &cmd = state::engine().objConvert->cmdInsertToDiction();
    cmd.activeConnection = dest.connection;
    cmd.setValue("NAME", "Бухгалтер");
    cmd.setValue("OBJECT", "NO_SUCH_DICTION");
    cmd.setValue("CODE", "01");
    cmd.setValue("BEGINDATE", QVariant());
    cmd.setValue("ENDDATE", QVariant());
    EXPECT_THROW(cmd.execute(), AppError);
    EXPECT_TRUE(isNullValue(cmd.value("LINK")));

    prepared.clear();
    cmd.setValue("OBJECT", "REF_POST");
    cmd.execute();
    EXPECT_GT(cmd.value("LINK").toInt(), 0);
    EXPECT_EQ(prepared, QStringList({"{call os_InsertToDiction(?, ?, ?, ?, ?, ?)}"}));
    // Outputs of one call are read after it, whatever ran on the connection in between.
    EXPECT_EQ(newCode(dest.connection, "C3"), "C3");
}
