// The server-part scripts against the command catalogue: every procedure of the
// catalogue is declared in the T-SQL script with the catalogue's parameters, in
// order, with their types and directions; and the scripts keep the batch rule.
#include "engine/commandcatalogue.h"
#include "platform/recordset.h"
#include "testutil.h"

#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace platform;

namespace {

QString readScript(const QString &relativePath)
{
    QFile file(testutil::repoDir() + QLatin1Char('/') + relativePath);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

struct DeclaredParameter {
    QString name;
    int type = 0;
    int size = 0;
    int precision = 0;
    int scale = 0;
    int direction = 1;
};

int adoTypeOfSqlType(const QString &sqlType)
{
    static const QMap<QString, int> types = {
        {"char", adChar}, {"varchar", adVarChar}, {"int", adInteger}, {"smallint", adSmallInt},
        {"bit", adBoolean}, {"datetime", adDate}, {"numeric", adNumeric}};
    return types.value(sqlType.toLower(), -1);
}

// Procedure name -> its declared parameters, from the CREATE PROCEDURE headers.
QMap<QString, QList<DeclaredParameter>> procedureHeaders(const QString &script)
{
    QMap<QString, QList<DeclaredParameter>> result;
    static const QRegularExpression header(
        QStringLiteral("CREATE PROCEDURE (?:dbo\\.)?(\\w+)\\r?\\n((?:[ \\t]*@[^\\n]*\\n)*)AS\\r?\\n"));
    static const QRegularExpression parameter(
        QStringLiteral("@(\\w+)\\s+(\\w+)(?:\\((\\d+)(?:,\\s*(\\d+))?\\))?(\\s+OUTPUT)?"));
    for (auto match = header.globalMatch(script); match.hasNext();) {
        const auto procedure = match.next();
        QList<DeclaredParameter> parameters;
        for (auto p = parameter.globalMatch(procedure.captured(2)); p.hasNext();) {
            const auto m = p.next();
            DeclaredParameter d;
            d.name = m.captured(1);
            d.type = adoTypeOfSqlType(m.captured(2));
            if (d.type == adNumeric) {
                d.precision = m.captured(3).toInt();
                d.scale = m.captured(4).toInt();
            } else {
                d.size = m.captured(3).toInt();
            }
            d.direction = m.captured(5).isEmpty() ? 1 : 2;
            parameters << d;
        }
        result.insert(procedure.captured(1), parameters);
    }
    return result;
}

}  // namespace

TEST(ServerPart, TsqlHeadersEqualTheCatalogue)
{
    const QString script = readScript(QStringLiteral("Scripts/all.sql"));
    ASSERT_FALSE(script.isEmpty());
    const auto headers = procedureHeaders(script);
    for (const auto &command : engine::commandCatalogue()) {
        SCOPED_TRACE(command.procedure);
        ASSERT_TRUE(headers.contains(command.procedure));
        const auto &declared = headers.value(command.procedure);
        ASSERT_EQ(declared.size(), int(command.parameters.size()));
        for (int i = 0; i < declared.size(); ++i) {
            const auto &expected = command.parameters.at(i);
            SCOPED_TRACE(expected.name);
            EXPECT_EQ(declared[i].name, QString::fromLatin1(expected.name));
            EXPECT_EQ(declared[i].type, expected.type);
            EXPECT_EQ(declared[i].size, expected.size);
            EXPECT_EQ(declared[i].precision, expected.precision);
            EXPECT_EQ(declared[i].scale, expected.scale);
            EXPECT_EQ(declared[i].direction, expected.direction);
        }
    }
    for (const char *listProcedure : {"os_SelectDictionList", "os_FaceMapObjects", "os_GetOSGU",
                                      "os_GetEconOper"})
        EXPECT_TRUE(headers.contains(listProcedure)) << listProcedure;
}

// Every batch, the last one too, ends at a line holding only "GO" with CRLF line ends,
// so that the scripts run under any runner that cuts at "GO" and a carriage return.
TEST(ServerPart, ScriptsKeepTheBatchRule)
{
    for (const char *path : {"Scripts/table.tab", "Scripts/all.sql", "Scripts/postgres/table.tab",
                             "Scripts/postgres/all.sql"}) {
        SCOPED_TRACE(path);
        const QString script = readScript(QString::fromLatin1(path));
        ASSERT_FALSE(script.isEmpty());
        EXPECT_FALSE(script.contains(QRegularExpression(QStringLiteral("[^\\r]\\n"))));
        EXPECT_TRUE(script.trimmed().endsWith(QLatin1String("\r\nGO")));
        // "GO" ends a line only where the line is "GO".
        EXPECT_FALSE(script.contains(QRegularExpression(QStringLiteral("[^\\n]GO\\r"))));
    }
}
