// Script window benchmark, run by hand.
//
// Runs a script of B batches ("SELECT 1" cut by "GO") in verbose mode on a
// destination that answers at once, into the script window shown on screen
// (QT_QPA_PLATFORM=offscreen when there is no display), and into a log that
// keeps nothing; prints both times and the window's time for the first and the
// last thousand batches. A window whose output gets slower as it grows shows a
// last thousand far slower than the first.
//
//   script_bench [batches]     (default 20000)
#include "engine/scriptrunner.h"
#include "platform/connection.h"
#include "platform/recordset.h"
#include "schema/decl.h"
#include "ui/frmexecscript.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QListWidget>
#include <QSqlDatabase>
#include <cstdio>

namespace {

// A destination that takes every batch at once.
class InstantDestination final : public platform::Connection {
public:
    bool isOpen() const override { return true; }
    void close() override {}
    int execute(const QString &, const QVariantList &) override { return 0; }
    std::unique_ptr<platform::Recordset> openRecordset(const QString &,
                                                       const QVariantList &) override
    {
        return nullptr;
    }
    QSqlDatabase database() const override { return QSqlDatabase(); }
};

// A log that keeps nothing, and one that times the window's lines as they come.
class NullLog final : public ScriptLogPort {
public:
    void addItem(const QString &) override { ++m_count; }
    int count() const override { return m_count; }
    void setTopIndex(int) override {}
    void doEvents() override {}

private:
    int m_count = 0;
};

class TimedLog final : public ScriptLogPort {
public:
    TimedLog(frmExecScript &window, int batches) : m_window(window), m_batches(batches)
    {
        m_clock.start();
    }
    void addItem(const QString &line) override
    {
        m_window.addItem(line);
        // Two lines a batch: "exec: ..." and "OK!".
        if (line == QLatin1String("OK!")) {
            ++m_done;
            if (m_done == 1000)
                firstThousand = m_clock.elapsed();
            if (m_done == m_batches - 1000)
                m_lastStart = m_clock.elapsed();
            if (m_done == m_batches)
                lastThousand = m_clock.elapsed() - m_lastStart;
        }
    }
    int count() const override { return m_window.count(); }
    void setTopIndex(int index) override { m_window.setTopIndex(index); }
    void doEvents() override { m_window.doEvents(); }

    qint64 firstThousand = 0;
    qint64 lastThousand = 0;

private:
    frmExecScript &m_window;
    const int m_batches;
    QElapsedTimer m_clock;
    int m_done = 0;
    qint64 m_lastStart = 0;
};

}  // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int batches = qMax(2000, argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 20000);
    QString script;
    for (int i = 1; i <= batches; ++i)
        script += QStringLiteral("SELECT %1 AS n\nGO\n").arg(i);
    ConnectionState &connections = state::connections();
    connections.cnnDest = std::make_shared<InstantDestination>();
    connections.bDestConnected = true;

    NullLog nothing;
    QElapsedTimer clock;
    clock.start();
    ExecuteScript(script, true, &nothing);
    const qint64 bare = clock.elapsed();

    frmExecScript window;
    window.show();
    QApplication::processEvents();
    TimedLog timed(window, batches);
    clock.restart();
    const bool ok = ExecuteScript(script, true, &timed);
    const qint64 shown = clock.elapsed();

    std::printf("batches %d, lines in the window %d, outcome %s\n", batches, window.List1->count(),
                ok ? "OK" : "failed");
    std::printf("into a log that keeps nothing: %lld ms\n", static_cast<long long>(bare));
    std::printf("into the window: %lld ms (%.1f times)\n", static_cast<long long>(shown),
                double(shown) / double(qMax<qint64>(1, bare)));
    std::printf("the window's first 1000 batches: %lld ms, last 1000: %lld ms (%.2f times)\n",
                static_cast<long long>(timed.firstThousand),
                static_cast<long long>(timed.lastThousand),
                double(timed.lastThousand) / double(qMax<qint64>(1, timed.firstThousand)));
    return 0;
}
