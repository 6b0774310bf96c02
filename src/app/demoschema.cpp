// vorsent_demo_schema FILE SERVER DATABASE USER: builds the demo. Writes its
// DBF sources into the folder "sources" beside FILE (with the wizard demo's
// АКСИОК and 1С folders in it) and saves the schema "Демо" into FILE: three
// dictionary objects bound to the dictionaries of the destination and three
// objects on the wizard's transfer files (server = an ODBC data source name,
// database and user, no password), which must be reachable, and that
// destination in the schema's connection settings. shell/run makes it for the
// demo destination. The sources and the schema "Демо" are made anew each time;
// other schemas of the file stay.
#include "app/demobuilder.h"
#include "platform/apperror.h"
#include "platform/odbcconnection.h"
#include "platform/prompt.h"
#include "schema/decl.h"
#include "schema/objects.h"
#include "schema/shemaports.h"
#include "schema/shemasave.h"

#include <QCoreApplication>
#include <QDir>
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

// Boxes on the way go to stderr; the only question, whether to replace the
// schema "Демо" made by an earlier start, is answered Yes without a word.
class DemoPrompt final : public platform::Prompt {
public:
    platform::PromptAnswer ask(const platform::PromptRequest &request) override
    {
        if (request.buttons == platform::PromptButtons::YesNo)
            return platform::PromptAnswer::Yes;
        std::fprintf(stderr, "vorsent_demo_schema: %s\n", qPrintable(request.text));
        return platform::PromptAnswer::Ok;
    }
};

bool build(const QString &path, const QStringList &args)
{
    const QString sources = QFileInfo(path).dir().filePath(QStringLiteral("sources"));
    ConnectionState &c = state::connections();
    try {
        demo::writeSources(sources);
        c.cnnDest = platform::openDestination(args[2], args[3], false, args[4], QString());
    } catch (const platform::AppError &error) {
        std::fprintf(stderr, "vorsent_demo_schema: %s\n", qPrintable(error.description()));
        return false;
    }
    c.bDestConnected = true;

    InitDestTypes();
    InitSourceTypes();
    SchemaState &s = state::schema();
    s.strShemaName = demo::kSchemaName;
    s.nDestType = 1;
    s.nUseConvTable = 1;
    c.strDestServer = args[2];
    c.strDestDatabase = args[3];
    c.bDestWinAuth = false;
    c.strDestUser = args[4];
    if (!demo::buildObjects(QFileInfo(sources).absoluteFilePath()))
        return false;
    FixedFile file(path);
    return SaveShemaAs(file);
}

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
    DemoPrompt prompt;
    platform::setPrompt(&prompt);
    const bool built = build(QFileInfo(args[1]).absoluteFilePath(), args);
    // The connections close before Qt SQL's statics go.
    state::connections().cnnShema.reset();
    state::connections().cnnDest.reset();
    platform::setPrompt(nullptr);
    return built ? 0 : 1;
}
