// The commit proof of a destination connection: a statement of the connection
// that failed to free, or a session that was ended, makes its next commit
// unproved, whatever the process's logging rules and message handlers; a failed
// free or an ended session on another connection (the source) never touches it.
#include "platform/apperror.h"
#include "platform/commitproof.h"
#include "platform/odbcconnection.h"
#include "scratchdestination.h"
#include "seams.h"

#include <QLoggingCategory>

#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>

using namespace platform;

namespace {

// While it lives, no warning passes the logging rules, and the handler installed
// swallows whatever comes: as QT_LOGGING_RULES="*.warning=false" or another
// component's handler would.
class SilentLogging {
public:
    SilentLogging()
        : m_previous(qInstallMessageHandler(
              [](QtMsgType, const QMessageLogContext &, const QString &) {}))
    {
        QLoggingCategory::setFilterRules(QStringLiteral("*.warning=false"));
    }
    ~SilentLogging()
    {
        QLoggingCategory::setFilterRules(QString());
        qInstallMessageHandler(m_previous);
    }

private:
    QtMessageHandler m_previous;
};

// A statement of cnn whose free the driver manager refuses (it still waits for a
// parameter's data), then freed for good. Gives the failed free's return code.
SQLRETURN failOneFree(OdbcConnection &cnn)
{
    SQLHSTMT statement = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, static_cast<SQLHDBC>(cnn.odbcHandle()), &statement);
    SQLPrepare(statement, reinterpret_cast<SQLCHAR *>(const_cast<char *>("SELECT ?")), SQL_NTS);
    SQLLEN atExecution = SQL_DATA_AT_EXEC;
    SQLBindParameter(statement, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 10, 0,
                     reinterpret_cast<SQLPOINTER>(1), 0, &atExecution);
    const SQLRETURN executed = SQLExecute(statement);
    EXPECT_EQ(executed, SQL_NEED_DATA);
    const SQLRETURN failed = SQLFreeHandle(SQL_HANDLE_STMT, statement);
    SQLCancel(statement);
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, statement), SQL_SUCCESS);
    return failed;
}

// Ends cnn's session on the server right after one one-off statement of it.
void endSessionAfterStatement(ScratchDestination &dest, OdbcConnection &cnn)
{
    const int pid =
        cnn.openRecordset(QStringLiteral("SELECT pg_backend_pid()"))->value(0).toInt();
    int statements = 0;
    ScopedStatementProbe probe([&] {
        if (++statements == 1)
            dest.connection->execute(QStringLiteral("SELECT pg_terminate_backend(?)"), {pid});
    });
    cnn.execute(QStringLiteral("INSERT INTO proof_rows VALUES (2)"));
}

}  // namespace

TEST(CommitProof, WrapsTheDriverManagerInThisProgram)
{
    EXPECT_TRUE(CommitProof::watching());
}

TEST(CommitProof, EachConnectionProvesItsOwnCommits)
{
    ScratchDestination dest;
    if (!dest.available())
        GTEST_SKIP() << dest.skipReason().toStdString();
    dest.connection->execute(QStringLiteral("CREATE TABLE proof_rows (n int)"));
    const SilentLogging silent;

    enum class Fault { FailedFree, EndedSession };
    struct Case {
        const char *label;
        Fault fault;
        bool onDestination;  // else on the other connection (a source, say)
    };
    const Case cases[] = {
        {"a statement of the destination failed to free", Fault::FailedFree, true},
        {"a statement of the source failed to free", Fault::FailedFree, false},
        {"the destination's session ended after a one-off statement", Fault::EndedSession, true},
        {"the source's session ended after a one-off statement", Fault::EndedSession, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        dest.connection->execute(QStringLiteral("DELETE FROM proof_rows"));
        auto destination = dest.openAnother();
        auto source = dest.openAnother();
        destination->setAutoCommit(false);
        destination->execute(QStringLiteral("INSERT INTO proof_rows VALUES (1)"));
        OdbcConnection &faulty = c.onDestination ? *destination : *source;
        if (c.fault == Fault::FailedFree) {
            EXPECT_EQ(failOneFree(faulty), SQL_ERROR);
        } else {
            faulty.setAutoCommit(false);
            endSessionAfterStatement(dest, faulty);
        }
        if (c.onDestination) {
            EXPECT_THROW(destination->commitWork(), ConnectionLostError);
            continue;
        }
        EXPECT_NO_THROW(destination->commitWork());
        EXPECT_EQ(dest.rows(QStringLiteral("SELECT n FROM proof_rows")),
                  QStringList{QStringLiteral("1")});
        // The next commit starts anew.
        destination->execute(QStringLiteral("INSERT INTO proof_rows VALUES (3)"));
        EXPECT_NO_THROW(destination->commitWork());
    }
}

// A failed free before a rollback does not spoil the commit after it.
TEST(CommitProof, RollbackStartsAnew)
{
    ScratchDestination dest;
    if (!dest.available())
        GTEST_SKIP() << dest.skipReason().toStdString();
    auto destination = dest.openAnother();
    destination->setAutoCommit(false);
    EXPECT_EQ(failOneFree(*destination), SQL_ERROR);
    destination->rollbackWork();
    destination->execute(QStringLiteral("SELECT 1"));
    EXPECT_NO_THROW(destination->commitWork());
}
