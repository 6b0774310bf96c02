// A commit counts only when the server has it: the run's destination session
// is terminated from another session after its k-th statement, k swept over
// every statement of a run (the clearing's, every row's, the last row's). The
// lost connection names the row or the clearing it took, none of that row's
// lines reads as done, and "записано" equals what the destination holds.
#include "runtruthfixture.h"

#include "seams.h"

#include <QRegularExpression>

using platform::PromptAnswer;

namespace {

struct ProofCase {
    const char *label;
    QString kind;
    QString code;
    quint8 mode;
    QString counted;   // the object's rows in the destination
    QString oldRows;   // adds rows the clearing deletes; empty: no clearing
};

}  // namespace

TEST_F(RunTruthTest, CommitIsProvedAfterEveryStatement)
{
    const QString name = QStringLiteral("Объект");
    const ProofCase cases[] = {
        {"dictionary with its clearing", "Cправочники подсистемы Брастин", "REF_POST", 0,
         "diction WHERE object = 100",
         "INSERT INTO diction (object, code, name) VALUES (100, 'o1', 'старая')"},
        {"SQL table with its clearing", "Таблицы SQL Server", "POSTS", 0, "posts",
         "INSERT INTO posts (code, name) VALUES ('o1', 'старая')"},
        {"SQL table, adding", "Таблицы SQL Server", "POSTS", 1, "posts", ""},
    };
    writeSource(QStringLiteral("T"), {{"1", "новая 1"}, {"2", "новая 2"}, {"3", "новая 3"}});
    for (const ProofCase &c : cases) {
        bool lostSomewhere = true;
        for (int k = 1; lostSomewhere && k < 60; ++k) {
            const std::string where = std::string(c.label) + ", session ended after statement "
                                      + std::to_string(k);
            SCOPED_TRACE(where);
            exec(QStringLiteral("DELETE FROM diction"));
            exec(QStringLiteral("DELETE FROM convert_table"));
            exec(QStringLiteral("DELETE FROM posts"));
            if (!c.oldRows.isEmpty())
                exec(c.oldRows);
            state::schema().IObjects.resize(1);
            list.clear();
            addPlain(name, c.kind, c.code, c.mode);

            const QList<platform::PromptRequest> asked = runEndingSessionAfter(k);

            const QString file = contentOf(name + ".txt");
            const QString text = closing();
            const int rows = count(c.counted);
            const int oldRows = count(c.counted + (c.counted.contains(" WHERE ") ? " AND " : " WHERE ")
                                      + "code = 'o1'");
            // "записано" is what the destination holds.
            const QRegularExpression written(QStringLiteral(": прочитано \\d+, записано (\\d+),"));
            const QRegularExpressionMatch match = written.match(text);
            if (k == 1) {
                // Lost with the run's first statement, before any object began.
                EXPECT_EQ(text, QStringLiteral("Процесс конвертирования остановлен: потеряно "
                                               "соединение с сервером-приемником"));
                EXPECT_EQ(rows, oldRows);
                continue;
            }
            ASSERT_TRUE(match.hasMatch()) << text.toStdString();
            EXPECT_EQ(match.captured(1).toInt(), rows - oldRows) << text.toStdString();
            // The old rows or the new ones, never both.
            EXPECT_TRUE(oldRows == 0 || rows == oldRows) << rows << " rows, " << oldRows << " old";

            lostSomewhere = text.startsWith(QStringLiteral(
                "Процесс конвертирования остановлен: потеряно соединение с сервером-приемником"));
            if (!lostSomewhere) {
                EXPECT_EQ(rows - oldRows, 3);
                EXPECT_TRUE(asked.isEmpty());
                break;
            }
            ASSERT_EQ(asked.size(), 1);
            const QString shown = asked.first().text;
            if (!file.contains(QStringLiteral(" OK! (3 зап.)\n"))) {
                // Lost before the routine: the object is named, nothing of it written.
                EXPECT_TRUE(shown.startsWith(QStringLiteral("Потеряно соединение с "
                                                            "сервером-приемником.\nобъект "
                                                            "'Объект'.\n")))
                    << shown.toStdString();
                EXPECT_EQ(rows, oldRows);
                continue;
            }
            if (!c.oldRows.isEmpty() && oldRows == 1) {
                // Lost before the clearing was proved: the clearing is named, not a row.
                EXPECT_EQ(rows, 1);
                EXPECT_TRUE(shown.contains(QStringLiteral("(объект 'Объект', очистка)"))
                            || shown.startsWith(QStringLiteral("Потеряно соединение с "
                                                               "сервером-приемником.\nобъект "
                                                               "'Объект', очистка.\n")))
                    << shown.toStdString();
                EXPECT_FALSE(file.contains(QStringLiteral("зап. удалено"))) << file.toStdString();
                EXPECT_FALSE(file.contains(QStringLiteral("Запись № "))) << file.toStdString();
                continue;
            }
            // The row lost is the one after the rows the destination holds.
            const int lost = rows - oldRows + 1;
            const QString lostRow = QStringLiteral("Запись № ") + QString::number(lost);
            EXPECT_TRUE(shown.startsWith(QStringLiteral("Потеряно соединение с сервером-приемником."
                                                        "\nобъект 'Объект', запись № ")
                                         + QString::number(lost) + QStringLiteral(".\n")))
                << shown.toStdString();
            // None of the lost row's lines reads as done.
            // (Lost before its first line, the row has only the note.)
            const QString read = QStringLiteral(" OK! (3 зап.)\n");
            qsizetype from = file.indexOf(lostRow + QLatin1Char('\n'));
            if (from < 0)
                from = file.indexOf(read) + read.size();
            const QString rowLines = file.mid(from);
            EXPECT_FALSE(rowLines.contains(QStringLiteral(" OK! "))) << file.toStdString();
            EXPECT_FALSE(rowLines.contains(QStringLiteral("ОК."))) << file.toStdString();
            EXPECT_TRUE(rowLines.contains(QStringLiteral("!!! ") + lostRow
                                          + QStringLiteral(" отменена: её изменения в приемнике "
                                                           "не сохранены\n")))
                << file.toStdString();
        }
        EXPECT_FALSE(lostSomewhere) << c.label << ": the sweep did not reach a whole run";
    }
}
