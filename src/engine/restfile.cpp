// BuildRestFile: reads through the folder connection and DbfFile, writes rest.dbf
// with DbfFile (a value the field cannot hold fails the run, never cut).
#include "engine/restfile.h"

#include "engine/cprotokol.h"
#include "platform/apperror.h"
#include "platform/dbffile.h"
#include "platform/dbffolderconnection.h"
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
    const QRegularExpression pattern(
        QStringLiteral("^._gs") + QRegularExpression::escape(code) + QStringLiteral("\\.dbf$"),
        QRegularExpression::CaseInsensitiveOption);
    const QStringList names =
        QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString &name : names) {
        if (pattern.match(name).hasMatch())
            return name;
    }
    return QString();
}

QVariant numberOrZero(const DbfFile &dbf, const char *record, const QString &field)
{
    const int index = dbf.fieldIndex(field);
    if (index < 0)
        return 0.0;
    const QVariant value = dbf.value(record, index);
    return value.isNull() ? QVariant(0.0) : value;
}

}  // namespace

void BuildRestFile(QDate &dtRest, const QString &strFolder, const QString &strProtocol)
{
    MainFormPort &form = objMainForm();
    cProtokol protokol;
    std::unique_ptr<platform::DbfFolderConnection> connection;
    bool progressShown = false;
    try {
        protokol.setFileName(strProtocol);
        protokol.AddText(QStringLiteral("Протокол формирования файла остатка rest.dbf (") +
                         QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")) +
                         QStringLiteral(")"));
        protokol.AddText(QStringLiteral("Создаем соединение с ") + strFolder, true);
        connection = std::make_unique<platform::DbfFolderConnection>(strFolder);
        protokol.AddText(kOk);

        protokol.AddText(QStringLiteral("Открываем  файл плана счетов g_s_0001.dbf"), true);
        auto accounts = connection->openRecordset(QStringLiteral("SELECT * FROM g_s_0001 ORDER BY sbs"));
        const int accountCount = accounts->recordCount();
        protokol.AddText(rowCount(accountCount));

        form.ShowStatusProgress(QStringLiteral("Формирование файла"),
                                static_cast<qint16>(qMin(accountCount, 32767)));
        progressShown = true;

        protokol.AddText(QStringLiteral("Копирование файла rest.dbf из Source"), true);
        const QString templatePath =
            QDir(platform::programFolder()).filePath(QStringLiteral("Source/rest.dbf"));
        if (!QFile::exists(templatePath))
            throw AppError(Error::FileNotFound, QString(),
                           QStringLiteral("Не найден шаблон файла остатков: ") + templatePath);
        QString restPath = DbfFile::findTableFile(strFolder, QStringLiteral("rest"));
        if (restPath.isEmpty())
            restPath = QDir(strFolder).filePath(QStringLiteral("rest.dbf"));
        if (QFile::exists(restPath) && !QFile::remove(restPath))
            throw AppError(Error::PathFileAccess, QString(),
                           QStringLiteral("Не удается заменить файл ") + restPath);
        if (!QFile::copy(templatePath, restPath))
            throw AppError(Error::PathFileAccess, QString(),
                           QStringLiteral("Не удается скопировать шаблон в ") + restPath);
        QFile::setPermissions(restPath, QFile::permissions(restPath) | QFileDevice::WriteOwner);

        protokol.AddText(QStringLiteral("Открываем rest.dbf"));
        DbfFile rest;
        rest.open(restPath);
        protokol.AddText(rowCount(rest.recordCount()));
        const QVector<platform::DbfField> &restFields = rest.fields();
        if (restFields.size() < 5)
            throw AppError(Error::ItemNotFound, QString(),
                           QStringLiteral("В шаблоне rest.dbf меньше пяти полей"));

        int month = dtRest.month();
        if (dtRest.day() == 31 && dtRest.month() == 12) {
            month = 13;
            dtRest = dtRest.addDays(1);
        }
        const QString mm = QStringLiteral("%1").arg(month, 2, 10, QLatin1Char('0'));

        qint16 found = 0;
        qint16 notFound = 0;
        const int sbsIndex = accounts->indexOf(QStringLiteral("SBS"));
        if (sbsIndex < 0)
            throw AppError(Error::ItemNotFound, QString(),
                           QStringLiteral("В файле g_s_0001.dbf нет поля SBS"));
        for (; !accounts->eof(); accounts->moveNext()) {
            const QString code = accounts->value(sbsIndex).toString().trimmed();
            protokol.AddText(QStringLiteral("Субсчет: ") + code, true);
            const QString pattern = QStringLiteral("?_gs") + code + QStringLiteral(".dbf");
            protokol.AddText(QStringLiteral("Поиск по маске: ") + pattern);
            const QString fileName = findBalanceFile(strFolder, code);
            if (fileName.isEmpty()) {
                protokol.AddText(QStringLiteral("!!!Файл не найден"));
                ++notFound;
            } else {
                protokol.AddText(QStringLiteral("Файл найден: ") + fileName);
                ++found;
                protokol.AddText(QStringLiteral("Открываем файл: ") + fileName);
                DbfFile balance;
                balance.open(QDir(strFolder).filePath(fileName));
                quint32 live = 0;
                for (quint32 r = 0; r < balance.recordCount(); ++r)
                    live += balance.isDeleted(r) ? 0 : 1;
                protokol.AddText(rowCount(live));

                const bool hasOs = balance.fieldIndex(QStringLiteral("OS") + mm) >= 0;
                QVector<int> sources(restFields.size(), -1);
                for (int f = 5; f < restFields.size(); ++f)
                    sources[f] = balance.fieldIndex(restFields[f].name);
                for (quint32 r = 0; r < balance.recordCount(); ++r) {
                    if (balance.isDeleted(r))
                        continue;
                    const char *data = balance.recordData(r);
                    QVector<QVariant> values(restFields.size());
                    QVector<bool> set(restFields.size(), false);
                    values[0] = code;
                    values[1] = dtRest;
                    if (hasOs) {
                        values[2] = numberOrZero(balance, data, QStringLiteral("OS") + mm);
                        values[3] = 0.0;
                    } else {
                        values[2] = numberOrZero(balance, data, QStringLiteral("OSD") + mm);
                        values[3] = numberOrZero(balance, data, QStringLiteral("OSK") + mm);
                    }
                    values[4] = numberOrZero(balance, data, QStringLiteral("KO") + mm);
                    for (int f = 0; f < 5; ++f)
                        set[f] = true;
                    for (int f = 5; f < restFields.size(); ++f) {
                        if (sources[f] >= 0) {
                            values[f] = balance.value(data, sources[f]);
                            set[f] = true;
                        }
                    }
                    rest.appendRecords({rest.encodeRecord(values, set)});
                }
                balance.close();
            }
            form.setProgressValue(form.progressValue() + 1);
        }

        const QString stars(53, QLatin1Char('*'));
        protokol.AddText(stars, true);
        protokol.AddText(QStringLiteral("Всего субсчетов: ") + QString::number(accountCount));
        protokol.AddText(QStringLiteral("Найдено: ") + QString::number(found) +
                         QStringLiteral(" файла(ов)"));
        protokol.AddText(QStringLiteral("Не найдено: ") + QString::number(notFound) +
                         QStringLiteral(" файла(ов)"));
        protokol.AddText(stars);

        accounts->close();
        rest.close();
        connection->close();
        form.HideStatusProgress();
        MsgBox(restfile::kDone, PromptButtons::Ok, PromptIcon::Information,
               QStringLiteral("Сообщение"));
    } catch (const AppError &error) {
        protokol.AddText(error.description());
        if (connection)
            connection->close();
        if (progressShown)
            form.HideStatusProgress();
        MsgBox(error.description(), PromptButtons::Ok, PromptIcon::Critical, restfile::kTitle);
    } catch (const std::exception &error) {
        const QString text = QString::fromLocal8Bit(error.what());
        protokol.AddText(text);
        if (connection)
            connection->close();
        if (progressShown)
            form.HideStatusProgress();
        MsgBox(text, PromptButtons::Ok, PromptIcon::Critical, restfile::kTitle);
    }
}
