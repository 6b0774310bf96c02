// The open command on a schema file written on Windows (Jet MDB): the schema is
// read, the file is never written, and Save asks for a file of ours.
#include "commandsfixture.h"

#include "jetsample.h"
#include "jetwriter.h"
#include "schema/shemafile.h"
#include "schema/shemasave.h"

#include <QFile>

namespace {

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

TEST_F(CommandsTest, OpenOnAJetFileLoadsItOnceInformedAndSaveAsksForANewFile)
{
    const QString jet = path(QStringLiteral("старая.mdb"));
    jetwriter::Options options;
    options.version = jetwriter::Version::Jet3;
    ASSERT_TRUE(jetwriter::writeFile(jet, sampleJetSchema(3), options));
    const QByteArray before = readAll(jet);

    form();  // the main window, with its file dialog
    files->answers << jet;
    onChooseSchema(QStringLiteral("Образец"));
    expectConnectOffer(PromptAnswer::No);
    prompt.expect({QStringLiteral("Схема прочитана из файла Jet (MDB). Чтобы сохранить изменения, "
                                  "сохраните её командой «Сохранить схему в...»."),
                   QStringLiteral("Открытие схемы"), PromptIcon::Information, PromptButtons::Ok},
                  PromptAnswer::Ok);
    click(QStringLiteral("mnuOpen"));
    prompt.verifyDone();

    const SchemaState &s = state::schema();
    EXPECT_EQ(s.strShemaName, QStringLiteral("Образец"));
    EXPECT_EQ(s.nIObjectCount, 3);
    EXPECT_EQ(s.nDiagrRelCount, 2);
    EXPECT_FALSE(s.bShemaChanged);
    EXPECT_TRUE(s.strShemaFile.isEmpty());
    EXPECT_EQ(form().caption(), shemafile::captionFor(jet));
    EXPECT_EQ(shemaListItems(), QStringList{QStringLiteral("Образец")});

    // Save has no file of ours to write into: it asks for one.
    const QString ours = path(QStringLiteral("новая.mdb"));
    files->shown.clear();
    files->answers << ours;
    click(QStringLiteral("mnuSave"));
    EXPECT_EQ(files->shown, QStringList{QStringLiteral("save")});
    EXPECT_EQ(s.strShemaFile, ours);
    EXPECT_EQ(shemafile::fileKind(ours), shemafile::FileKind::Schema);
    EXPECT_EQ(form().caption(), shemafile::captionFor(ours));
    EXPECT_EQ(readAll(jet), before);
}
