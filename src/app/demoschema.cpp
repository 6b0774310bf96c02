// vorsent_demo_schema FILE SERVER DATABASE USER: writes the demo schema file,
// a schema "Демо" whose destination is the given server (an ODBC data source
// name), database and user, with no password. scripts/run makes it for the
// demo destination, so the operator finds the demo server in the schema's
// connection settings. An existing file is left as it is.
#include "platform/prompt.h"
#include "schema/decl.h"
#include "schema/objects.h"
#include "schema/shemaports.h"
#include "schema/shemasave.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <cstdio>

namespace {

// The file dialog of Save As, answered with the demo file's path.
class FixedFile final : public CommonDialogPort {
public:
    explicit FixedFile(QString path) : m_path(std::move(path)) {}
    void setFileName(const QString &) override {}
    QString fileName() const override { return m_answered ? m_path : QString(); }
    void setFilter(const QString &) override {}
    void ShowOpen() override { m_answered = true; }
    void ShowSave() override { m_answered = true; }

private:
    QString m_path;
    bool m_answered = false;
};

}  // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Ворсент"));
    const QStringList args = app.arguments();
    if (args.size() != 5) {
        std::fprintf(stderr, "usage: vorsent_demo_schema FILE SERVER DATABASE USER\n");
        return 2;
    }
    const QString path = QFileInfo(args[1]).absoluteFilePath();
    if (QFileInfo::exists(path))
        return 0;

    InitDestTypes();
    InitSourceTypes();
    SchemaState &s = state::schema();
    s.strShemaName = QStringLiteral("Демо");
    s.nDestType = 1;
    s.nUseConvTable = 1;
    ConnectionState &c = state::connections();
    c.strDestServer = args[2];
    c.strDestDatabase = args[3];
    c.bDestWinAuth = false;
    c.strDestUser = args[4];
    FixedFile file(path);
    const bool saved = SaveShemaAs(file);
    // The schema file's connection closes before Qt SQL's statics go.
    c.cnnShema.reset();
    return saved ? 0 : 1;
}
