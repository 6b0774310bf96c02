// Password protection and the settings lists of a schema header.
#include "seams.h"
#include "platform/apperror.h"
#include "platform/secrets.h"
#include "schema/shemasettings.h"
#include "testutil.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace platform;
using shemafile::ServerSettings;

namespace {

// Points the key file into a temporary directory before each test, so the tests work with keys of
// their own and leave the user's real key alone.
class SecretsTest : public ::testing::Test {
protected:
    void SetUp() override { m_keyFile.set(m_dir.filePath(QStringLiteral("cfg/secret.key"))); }
    ScopedSecretKeyFile m_keyFile;
    QTemporaryDir m_dir;
};

}  // namespace

TEST_F(SecretsTest, ProtectedPasswordReadsBackWithTheSameKeyOnly)
{
    // The comma matters because it separates the elements of a settings list. A stored password
    // that contained one would shift the elements after it.
    const QString password = QStringLiteral("пароль, с запятой");
    const QString stored = protectPassword(password);
    EXPECT_FALSE(stored.contains(QLatin1Char(',')));
    EXPECT_FALSE(stored.contains(password));
    EXPECT_NE(stored, protectPassword(password));  // a fresh nonce every time

    const UnprotectedPassword read = unprotectPassword(stored);
    EXPECT_EQ(read.state, PasswordState::Protected);
    EXPECT_EQ(read.password, password);

    // The key file is the user's alone.
    struct stat info {};
    // ASSERT and not EXPECT, since the fields of info mean nothing when stat fails.
    ASSERT_EQ(::stat(QFile::encodeName(secretKeyFile()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(info.st_size, 32);

    // Another user's key cannot read it: the password is unknown, not garbage.
    m_keyFile.set(m_dir.filePath(QStringLiteral("other/secret.key")));
    // The same stored text is read under a different key path. The state tells this apart from an
    // empty password, which would otherwise look the same to the caller.
    const UnprotectedPassword other = unprotectPassword(stored);
    EXPECT_EQ(other.state, PasswordState::Unknown);
    EXPECT_TRUE(other.password.isEmpty());
}

// Walks through the forms a password element can have. Text that is not recognised as protected is
// taken as a clear password, and a Windows blob is recognised but cannot be read, so its state is
// Unknown.
TEST_F(SecretsTest, OlderElementsAreReadAsTheirFormsSay)
{
    // Header of the Windows data protection, followed by anything.
    const QByteArray windowsBlob =
        QByteArray::fromHex("01000000d08c9ddf0115d1118c7a00c04fc297eb") + QByteArray(40, 'x');
    const struct {
        const char *name;
        QString element;
        PasswordState state;
        QString password;
    } cases[] = {
        {"empty", QString(), PasswordState::Clear, QString()},
        {"clear, not Base64", QStringLiteral("secret!"), PasswordState::Clear,
         QStringLiteral("secret!")},
        {"clear, valid Base64", QStringLiteral("abcd"), PasswordState::Clear,
         QStringLiteral("abcd")},
        {"clear, Cyrillic", QStringLiteral("пароль"), PasswordState::Clear,
         QStringLiteral("пароль")},
        {"Windows protection", QString::fromLatin1(windowsBlob.toBase64()),
         PasswordState::Unknown, QString()},
    };
    // The state is checked with the text because both the empty element and the Windows blob give
    // an empty password.
    for (const auto &item : cases) {
        const UnprotectedPassword read = unprotectPassword(item.element);
        EXPECT_EQ(read.state, item.state) << item.name;
        EXPECT_EQ(read.password, item.password) << item.name;
    }
    // An empty password stays empty instead of being encrypted, which matches the first case
    // above, where an empty element reads as clear.
    EXPECT_TRUE(protectPassword(QString()).isEmpty());
}

// Writes both lists and reads them back, then tries older and broken forms. The same result
// variables are reused, so each parse has to overwrite what the one before it left.
TEST_F(SecretsTest, SettingsListsRoundTripAndLegacyForms)
{
    const ServerSettings dest{QStringLiteral("srv"), QStringLiteral("base"), false,
                              QStringLiteral("user"), QStringLiteral("p,w")};
    const ServerSettings source{QStringLiteral("src"), QStringLiteral("db"), true, QString(),
                                QString()};
    const QString location = shemafile::makeDestList(dest, 0);
    const QString batch = shemafile::makeSourceList(source);
    // Five commas separate six elements. The comma in the password "p,w" adds none, because the
    // password is protected before it is joined in.
    EXPECT_EQ(location.count(QLatin1Char(',')), 5);
    EXPECT_TRUE(location.startsWith(QStringLiteral("srv,base,False,user,")));
    EXPECT_TRUE(location.endsWith(QStringLiteral(",0")));
    EXPECT_EQ(batch, QStringLiteral("src,db,True,,"));

    ServerSettings readDest, readSource;
    // Starts from a value that none of the lists hold, so the 0 checked below must come from the
    // parser.
    qint16 convTable = -5;
    shemafile::parseDestList(location, readDest, convTable);
    shemafile::parseSourceList(batch, readSource);
    EXPECT_EQ(readDest, dest);
    EXPECT_EQ(readSource, source);
    EXPECT_EQ(convTable, 0);

    // Five elements: an older file, the key map in use and a clear password with its commas.
    shemafile::parseDestList(QStringLiteral("s,d,True,u,old,0"), readDest, convTable);
    EXPECT_EQ(readDest.password, QStringLiteral("old"));
    EXPECT_EQ(convTable, 0);
    // With the sixth element absent, the number comes out as 1 instead of being read from the
    // list.
    shemafile::parseDestList(QStringLiteral("s,d,True,u,clear"), readDest, convTable);
    EXPECT_EQ(readDest.password, QStringLiteral("clear"));
    EXPECT_TRUE(readDest.winAuth);
    EXPECT_EQ(convTable, 1);
    // The source list has no closing number, so all that follows the fourth comma is the password,
    // commas included.
    shemafile::parseSourceList(QStringLiteral("s,d,False,u,a,b,c"), readSource);
    EXPECT_EQ(readSource.password, QStringLiteral("a,b,c"));

    // An empty source list empties the source settings.
    shemafile::parseSourceList(QString(), readSource);
    EXPECT_EQ(readSource, ServerSettings());

    // Broken lists are refused and leave the settings as they were.
    const ServerSettings before = readDest;
    // One list has too few elements, one has a flag that is neither True nor False, and one ends
    // in something that is not a number. The settings must be assigned after all of these checks,
    // or a refused list would leave them half changed.
    for (const char *broken : {"s,d,True", "s,d,maybe,u,p,1", "s,d,True,u,p,x"}) {
        EXPECT_THROW(shemafile::parseDestList(QString::fromLatin1(broken), readDest, convTable),
                     AppError)
            << broken;
        EXPECT_EQ(readDest, before) << broken;
    }

    // The password of dest holds a comma and is still accepted, since it is not stored in the
    // clear. A server name is written as it is, so "a,b" is reported back as the offending name.
    EXPECT_TRUE(shemafile::nameWithComma(dest, source).isEmpty());
    const ServerSettings comma{QStringLiteral("a,b"), QString(), false, QString(), QString()};
    EXPECT_EQ(shemafile::nameWithComma(dest, comma), QStringLiteral("a,b"));
}
