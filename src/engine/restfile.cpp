// BuildRestFile: reads through the folder connection and DbfFile, writes rest.dbf
// with DbfFile (a value the field cannot hold fails the run, never cut).
#include "engine/restfile.h"

#include "engine/cprotokol.h"
#include "platform/apperror.h"
#include "dbf/dbffile.h"
#include "dbf/dbffolderconnection.h"
#include "platform/programfolder.h"
#include "platform/prompt.h"
#include "schema/mainformport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

using platform::AppError;
using platform::Error;
using platform::DbfFile;
using platform::MsgBox;
using platform::PromptButtons;
using platform::PromptIcon;

namespace {

const QString kOk = QStringLiteral(" OK! ");

QString rowCount(qint64 count)
{
    return kOk + QStringLiteral(" (") + QString::number(count) + QStringLiteral(" зап.)");
}

// The first file of folder named "?_gs" + code + ".dbf" (letter case ignored).
QString findBalanceFile(const QString &folder, const QString &code)
{
    // The code is escaped so that its characters match literally. The leading dot takes exactly
    // one character: code 51 finds "a_gs51.dbf", but neither "ab_gs51.dbf" nor "a_gs511.dbf".
    const QRegularExpression pattern(
        QStringLiteral("^._gs") + QRegularExpression::escape(code) + QStringLiteral("\\.dbf$"),
        QRegularExpression::CaseInsensitiveOption);
    // Sorted by name, so of several files that differ only in the first character the first in
    // that order is taken. Hidden and system files are candidates too.
    const QStringList names =
        QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString &name : names) {
        if (pattern.match(name).hasMatch())
            return name;
    }
    return QString();
}

// A column the file does not have and a null value both come out as 0.0, so a balance is written
// as a number and a missing column does not stop the run.
QVariant numberOrZero(const DbfFile &dbf, const char *record, const QString &field)
{
    const int index = dbf.fieldIndex(field);
    if (index < 0)
        return 0.0;
    const QVariant value = dbf.value(record, index);
    return value.isNull() ? QVariant(0.0) : value;
}

// The columns of date's month ("01".."12"); 31 December takes the year-end
// columns ("13") and moves date to 1 January.
QString balanceMonth(QDate &date)
{
    int month = date.month();
    // 31.12.2023 gives "13" and leaves 01.01.2024 in date; 30.12.2023 gives "12" and stays as it
    // is. The caller has to take the month from here and not from the moved date, which would give
    // "01".
    if (date.day() == 31 && date.month() == 12) {
        month = 13;
        date = date.addDays(1);
    }
    return QStringLiteral("%1").arg(month, 2, 10, QLatin1Char('0'));
}

// A row of rest.dbf from a row of a subaccount's balance file: the subaccount,
// the date and the month's balances, then every other field of rest.dbf that the
// balance file has by name.
class RestRow {
public:
    // Looks the columns up once per balance file, so encode() works by index for each row. The
    // object keeps a reference to balance, which must be open by now and must outlive it.
    RestRow(const DbfFile &rest, const DbfFile &balance, const QString &code, const QDate &date,
            const QString &month)
        : m_balance(balance), m_code(code), m_date(date), m_month(month),
          m_fieldCount(int(rest.fields().size())),
          m_openingOnly(balance.fieldIndex(QStringLiteral("OS") + month) >= 0),
          m_sources(m_fieldCount, -1)
    {
        // Fields 0 to 4 are filled by position in encode(), so matching by name starts at the
        // sixth field.
        for (int f = 5; f < m_fieldCount; ++f)
            m_sources[f] = balance.fieldIndex(rest.fields()[f].name);
    }

    // Builds one record from the raw bytes of a balance row. It must be given the same table
    // layout of rest that the constructor saw, because the field count and the source indexes were
    // fixed there.
    QByteArray encode(const DbfFile &rest, const char *data) const
    {
        QVector<QVariant> values(m_fieldCount);
        // Marks which fields carry a value, so that encodeRecord() can tell a field without a
        // source from one that was filled.
        QVector<bool> set(m_fieldCount, false);
        values[0] = m_code;
        values[1] = m_date;
        // For month "03" a file with "OS03" puts that balance in the third field and zero in the
        // fourth. A file without it supplies the two fields from "OSD03" and "OSK03".
        if (m_openingOnly) {
            values[2] = balanceValue(data, "OS");
            values[3] = 0.0;
        } else {
            values[2] = balanceValue(data, "OSD");
            values[3] = balanceValue(data, "OSK");
        }
        values[4] = balanceValue(data, "KO");
        for (int f = 0; f < 5; ++f)
            set[f] = true;
        // A field of rest.dbf without a namesake in the balance file stays unmarked and is not an
        // error.
        for (int f = 5; f < m_fieldCount; ++f) {
            if (m_sources[f] >= 0) {
                values[f] = m_balance.value(data, m_sources[f]);
                set[f] = true;
            }
        }
        return rest.encodeRecord(values, set);
    }

private:
    QVariant balanceValue(const char *data, const char *column) const
    {
        return numberOrZero(m_balance, data, QLatin1String(column) + m_month);
    }

    const DbfFile &m_balance;
    const QString m_code;
    const QDate m_date;
    const QString m_month;
    // Must stay declared before m_sources: members are initialised in the order of declaration,
    // and this count gives that vector its size.
    const int m_fieldCount;
    const bool m_openingOnly;  // one opening balance column "OS<mm>" instead of "OSD"/"OSK"
    QVector<int> m_sources;    // per field of rest.dbf from the sixth on; -1: none
};

// One run of BuildRestFile: the protocol, the folder connection and the status
// progress; a failure is protocolled and shown, the connection closed and the
// progress hidden.
class RestFileBuild {
public:
    // Does no work that can be protocolled yet: the protocol file gets its name in connect(),
    // which therefore has to be the first call.
    RestFileBuild(const QString &folder) : m_form(objMainForm()), m_folder(folder) {}

    // The protocol is started before the connection is made, so a folder that cannot be opened is
    // still recorded there. m_connection is set only once the connection has been constructed, and
    // fail() relies on that.
    void connect(const QString &protocolFile)
    {
        m_protokol.setFileName(protocolFile);
        m_protokol.AddText(
            QStringLiteral("Протокол формирования файла остатка rest.dbf (")
            + QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"))
            + QStringLiteral(")"));
        m_protokol.AddText(QStringLiteral("Создаем соединение с ") + m_folder, true);
        m_connection = std::make_unique<platform::DbfFolderConnection>(m_folder);
        m_protokol.AddText(kOk);
    }

    // The chart of subaccounts; the progress counts its rows.
    std::unique_ptr<platform::Recordset> openAccounts()
    {
        m_protokol.AddText(QStringLiteral("Открываем  файл плана счетов g_s_0001.dbf"), true);
        // Needs the connection made by connect(). The order by sbs is also the order in which the
        // rows of the subaccounts reach rest.dbf.
        auto accounts =
            m_connection->openRecordset(QStringLiteral("SELECT * FROM g_s_0001 ORDER BY sbs"));
        m_accountCount = accounts->recordCount();
        m_protokol.AddText(rowCount(m_accountCount));
        // The progress takes a 16-bit maximum, so the count is capped before the cast: 40000 would
        // otherwise wrap to -25536. The totals in the protocol still use the full count.
        m_form.ShowStatusProgress(QStringLiteral("Формирование файла"),
                                  static_cast<qint16>(qMin(m_accountCount, 32767)));
        // Set only after the progress has been shown, so fail() does not hide one that never
        // appeared.
        m_progressShown = true;
        return accounts;
    }

    // Replaces rest.dbf of the folder by the program's empty template and opens it.
    void openRest(DbfFile &rest)
    {
        // Runs before any balance is merged: from here on the former rest.dbf of the folder is
        // being replaced, and a later failure does not bring it back.
        m_protokol.AddText(QStringLiteral("Копирование файла rest.dbf из Source"), true);
        const QString restPath = copyTemplate();
        m_protokol.AddText(QStringLiteral("Открываем rest.dbf"));
        rest.open(restPath);
        m_protokol.AddText(rowCount(rest.recordCount()));
        // RestRow writes the first five fields by position without looking at their names. A
        // template with fewer would make it write past the end of its value list.
        if (rest.fields().size() < 5)
            throw AppError(Error::ItemNotFound, QString(),
                           QStringLiteral("В шаблоне rest.dbf меньше пяти полей"));
    }

    // Every subaccount's balance file, row by row, into rest.
    void mergeBalances(platform::Recordset &accounts, DbfFile &rest, const QDate &date,
                       const QString &month)
    {
        const int sbsIndex = accounts.indexOf(QStringLiteral("SBS"));
        if (sbsIndex < 0)
            throw AppError(Error::ItemNotFound, QString(),
                           QStringLiteral("В файле g_s_0001.dbf нет поля SBS"));
        // A subaccount without a balance file is counted and passed over, while an error inside
        // appendBalance() leaves the loop and ends the whole run.
        for (; !accounts.eof(); accounts.moveNext()) {
            const QString code = accounts.value(sbsIndex).toString().trimmed();
            m_protokol.AddText(QStringLiteral("Субсчет: ") + code, true);
            m_protokol.AddText(QStringLiteral("Поиск по маске: ") + QStringLiteral("?_gs") + code
                               + QStringLiteral(".dbf"));
            const QString fileName = findBalanceFile(m_folder, code);
            if (fileName.isEmpty()) {
                m_protokol.AddText(QStringLiteral("!!!Файл не найден"));
                ++m_notFound;
            } else {
                m_protokol.AddText(QStringLiteral("Файл найден: ") + fileName);
                ++m_found;
                // The file was counted as found before its rows are read, so the count tells of
                // files located, not of files fully merged.
                appendBalance(rest, fileName, code, date, month);
            }
            // The bar moves for missing files as well, because its maximum is the number of
            // subaccounts.
            m_form.setProgressValue(m_form.progressValue() + 1);
        }
    }

    // The totals are written first, then the tables, the connection and the progress are closed,
    // and only then does the message appear. So the folder's files are no longer in use while the
    // operator reads it.
    void finish(platform::Recordset &accounts, DbfFile &rest)
    {
        const QString stars(53, QLatin1Char('*'));
        m_protokol.AddText(stars, true);
        m_protokol.AddText(QStringLiteral("Всего субсчетов: ") + QString::number(m_accountCount));
        m_protokol.AddText(QStringLiteral("Найдено: ") + QString::number(m_found)
                           + QStringLiteral(" файла(ов)"));
        m_protokol.AddText(QStringLiteral("Не найдено: ") + QString::number(m_notFound)
                           + QStringLiteral(" файла(ов)"));
        m_protokol.AddText(stars);

        accounts.close();
        rest.close();
        m_connection->close();
        m_form.HideStatusProgress();
        MsgBox(restfile::kDone, PromptButtons::Ok, PromptIcon::Information,
               QStringLiteral("Сообщение"));
    }

    // Can be called after a failure at any stage, hence the two checks: the connection may not
    // have been made and the progress may not have been shown. The recordset and the tables are
    // already destroyed, since they are local to the try block of BuildRestFile().
    void fail(const QString &text)
    {
        m_protokol.AddText(text);
        if (m_connection)
            m_connection->close();
        if (m_progressShown)
            m_form.HideStatusProgress();
        MsgBox(text, PromptButtons::Ok, PromptIcon::Critical, restfile::kTitle);
    }

private:
    // The path of the folder's rest.dbf, now a writable copy of Source/rest.dbf.
    QString copyTemplate() const
    {
        const QString templatePath =
            QDir(platform::programFolder()).filePath(QStringLiteral("Source/rest.dbf"));
        // Checked before the old file is touched, so a missing template leaves the folder's
        // rest.dbf in place.
        if (!QFile::exists(templatePath))
            throw AppError(Error::FileNotFound, QString(),
                           QStringLiteral("Не найден шаблон файла остатков: ") + templatePath);
        // An existing table is replaced under the name it was found by; the plain "rest.dbf" is
        // used only when there is none.
        QString restPath = DbfFile::findTableFile(m_folder, QStringLiteral("rest"));
        if (restPath.isEmpty())
            restPath = QDir(m_folder).filePath(QStringLiteral("rest.dbf"));
        // QFile::copy() does not overwrite, so the old file has to go first. If it cannot be
        // removed, the run stops here with the old file still there.
        if (QFile::exists(restPath) && !QFile::remove(restPath))
            throw AppError(Error::PathFileAccess, QString(),
                           QStringLiteral("Не удается заменить файл ") + restPath);
        if (!QFile::copy(templatePath, restPath))
            throw AppError(Error::PathFileAccess, QString(),
                           QStringLiteral("Не удается скопировать шаблон в ") + restPath);
        // A copy takes over the permissions of its source. Without this a read-only template would
        // give a rest.dbf that cannot be written to.
        QFile::setPermissions(restPath, QFile::permissions(restPath) | QFileDevice::WriteOwner);
        return restPath;
    }

    // The live rows of one subaccount's balance file appended to rest.
    void appendBalance(DbfFile &rest, const QString &fileName, const QString &code,
                       const QDate &date, const QString &month)
    {
        m_protokol.AddText(QStringLiteral("Открываем файл: ") + fileName);
        DbfFile balance;
        balance.open(QDir(m_folder).filePath(fileName));
        // A separate pass counts the rows that are not marked deleted, so that their number stands
        // in the protocol before the first one is appended.
        quint32 live = 0;
        for (quint32 r = 0; r < balance.recordCount(); ++r)
            live += balance.isDeleted(r) ? 0 : 1;
        m_protokol.AddText(rowCount(live));

        // Built after balance has been opened, because the constructor reads its fields, and not
        // used after balance is closed below.
        const RestRow row(rest, balance, code, date, month);
        for (quint32 r = 0; r < balance.recordCount(); ++r) {
            // Rows go over one at a time, so when a value does not fit its field the rows before
            // it are already in rest.dbf.
            if (!balance.isDeleted(r))
                rest.appendRecords({row.encode(rest, balance.recordData(r))});
        }
        balance.close();
    }

    MainFormPort &m_form;
    const QString m_folder;
    cProtokol m_protokol;
    std::unique_ptr<platform::DbfFolderConnection> m_connection;
    bool m_progressShown = false;
    int m_accountCount = 0;
    qint16 m_found = 0;
    qint16 m_notFound = 0;
};

}  // namespace

void BuildRestFile(QDate &dtRest, const QString &strFolder, const QString &strProtocol)
{
    // Declared outside the try block so that both handlers can still use its protocol, connection
    // and progress.
    RestFileBuild build(strFolder);
    try {
        build.connect(strProtocol);
        auto accounts = build.openAccounts();
        DbfFile rest;
        build.openRest(rest);
        // Comes after the tables have been opened, so an earlier failure leaves the caller's date
        // alone, and before the merge, so that on 31 December the rows carry 1 January. A failure
        // during the merge does not move the date back.
        const QString month = balanceMonth(dtRest);
        build.mergeBalances(*accounts, rest, dtRest, month);
        build.finish(*accounts, rest);
    } catch (const AppError &error) {
        // This handler stands before the general one to keep the error's own QString description;
        // the other has to decode what() from the local 8-bit encoding.
        build.fail(error.description());
    } catch (const std::exception &error) {
        build.fail(QString::fromLocal8Bit(error.what()));
    }
}
