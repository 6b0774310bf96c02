// The code-page tool reads and writes the mark through DbfFile, which checks
// the header before anything is written.
#include "engine/codepagetool.h"

#include "platform/apperror.h"
#include "dbf/dbffile.h"
#include "platform/prompt.h"
#include "schema/decl.h"

#include <QDir>
#include <QFileInfo>

using platform::MsgBox;
using platform::PromptButtons;
using platform::PromptIcon;

namespace codepage {

// Zero has a name of its own, apart from other unrecognised bytes; TestCodePage compares the
// returned text with kNone and kUnknown, so these names also act as result codes.
QString markName(quint8 mark)
{
    switch (mark) {
    case 0:
        return kNone;
    case kDosMark:
        return kRussianDos;
    case kWindowsMark:
        return kRussianWindows;
    default:
        return kUnknown;
    }
}

}  // namespace codepage

namespace {

const QString kReadError = QStringLiteral("Ошибка при определении кодовой страницы: ");

void showCodePageError(const QString &description)
{
    MsgBox(kReadError + QStringLiteral("\n") + description,
           PromptButtons::Ok, PromptIcon::Critical, QStringLiteral("Определение кодовой страницы"));
}

bool isBadMark(quint8 mark)
{
    // Zero counts as bad too, so a table without a mark is also eligible for writing.
    return mark != codepage::kDosMark && mark != codepage::kWindowsMark;
}

// The name of the mark, or empty text with the failure's description in error.
QString readCodePage(const QString &strFile, bool bSet, quint8 nNewCode, QString &error)
{
    platform::DbfFile dbf;
    quint8 mark = 0;
    try {
        dbf.openHeader(strFile);
        mark = dbf.codePageMark();
    } catch (const platform::AppError &e) {
        error = e.description();
        return QString();
    } catch (const std::exception &e) {
        error = QString::fromLocal8Bit(e.what());
        return QString();
    }
    // The name is taken before the write, so callers get the mark as found: a table with mark 0 is
    // reported as kNone even when nNewCode is then stored.
    const QString name = codepage::markName(mark);
    // A DOS or Windows mark is left alone even if it differs from nNewCode.
    if (bSet && isBadMark(mark)) {
        try {
            dbf.setCodePageMark(nNewCode);
        } catch (const platform::AppError &e) {
            error = e.description();
        } catch (const std::exception &e) {
            error = QString::fromLocal8Bit(e.what());
        }
    }
    return name;
}

}  // namespace

QString SourceTableFile(const QString &strLocation, const QString &strFileName)
{
    const bool separatorLast = strLocation.endsWith(QLatin1Char('/'))
                               || strLocation.endsWith(QLatin1Char('\\'));
    // A location with no trailing separator that is not an existing directory is taken as the
    // table file itself, and strFileName is ignored.
    if (strFileName.isEmpty() || (!separatorLast && !QFileInfo(strLocation).isDir()))
        return strLocation;
    const QString found = platform::DbfFile::findTableFile(strLocation, strFileName);
    if (!found.isEmpty())
        return found;
    // A failed search is not signalled here; the joined path is returned, "data" and "a.dbf"
    // giving "data/a.dbf".
    return separatorLast ? strLocation + strFileName
                         : strLocation + QLatin1Char('/') + strFileName;
}

QString DbfCodePage(const QString &strFile, bool bSet, quint8 nNewCode)
{
    QString error;
    const QString name = readCodePage(strFile, bSet, nNewCode, error);
    // This covers a failed write as well as a failed read; after a failed write the name found is
    // still returned.
    if (!error.isEmpty())
        showCodePageError(error);
    return name;
}

QString TestCodePage(bool bSet, bool &bBad, quint8 nNewCode)
{
    QString report;
    bBad = false;
    try {
        const SchemaState &schema = state::schema();
        for (qint16 i = 1; i <= schema.nIObjectCount; ++i) {
            const cIObject &object = schema.object(i);
            for (qint16 j = 1; j <= object.Count(); ++j) {
                const QString fileName = object.TableProperty(j, pcFileName).toString();
                const QString file = SourceTableFile(
                    object.TableProperty(j, pcSourcePath).toString(), fileName);
                QString error;
                const QString name = readCodePage(file, bSet, nNewCode, error);
                // The flag describes marks as found, so it stays true even when this same call has
                // replaced the bad mark.
                if (name == codepage::kNone || name == codepage::kUnknown)
                    bBad = true;
                // Three outcomes share this line: the read error alone, the name alone, or the
                // name followed by the write error in brackets.
                report += object.ObjectName() + QStringLiteral(" (") + fileName
                          + QStringLiteral(") - ")
                          + (name.isEmpty() ? kReadError + error : name)
                          + (name.isEmpty() || error.isEmpty() ? QString()
                                                              : QStringLiteral(" (") + error
                                                                    + QLatin1Char(')'))
                          + QStringLiteral("\n");
            }
            report += QStringLiteral("\n");
        }
    } catch (const platform::AppError &error) {
        MsgBox(error.description());
        // Failures outside readCodePage end the whole pass: the partial report is dropped and the
        // flag reset, though marks already written stay written.
        bBad = false;
        return QString();
    } catch (const std::exception &error) {
        MsgBox(QString::fromLocal8Bit(error.what()));
        bBad = false;
        return QString();
    }
    return report;
}
