// The code-page tool reads and writes the mark through DbfFile, which checks
// the header before anything is written.
#include "engine/codepagetool.h"

#include "platform/apperror.h"
#include "platform/dbffile.h"
#include "platform/prompt.h"
#include "schema/decl.h"

using platform::MsgBox;
using platform::PromptButtons;
using platform::PromptIcon;

namespace codepage {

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

void showCodePageError(const QString &description)
{
    MsgBox(QStringLiteral("Ошибка при определении кодовой страницы: ") + QStringLiteral("\n")
               + description,
           PromptButtons::Ok, PromptIcon::Critical, QStringLiteral("Определение кодовой страницы"));
}

bool isBadMark(quint8 mark)
{
    return mark != codepage::kDosMark && mark != codepage::kWindowsMark;
}

}  // namespace

QString DbfCodePage(const QString &strFile, bool bSet, quint8 nNewCode)
{
    platform::DbfFile dbf;
    quint8 mark = 0;
    try {
        dbf.openHeader(strFile);
        mark = dbf.codePageMark();
    } catch (const platform::AppError &error) {
        showCodePageError(error.description());
        return QString();
    } catch (const std::exception &error) {
        showCodePageError(QString::fromLocal8Bit(error.what()));
        return QString();
    }
    const QString name = codepage::markName(mark);
    if (bSet && isBadMark(mark)) {
        try {
            dbf.setCodePageMark(nNewCode);
        } catch (const platform::AppError &error) {
            showCodePageError(error.description());
        } catch (const std::exception &error) {
            showCodePageError(QString::fromLocal8Bit(error.what()));
        }
    }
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
                const QString name = DbfCodePage(object.TableProperty(j, pcSourcePath).toString(),
                                                 bSet, nNewCode);
                if (name == codepage::kNone || name == codepage::kUnknown)
                    bBad = true;
                report += object.ObjectName() + QStringLiteral(" (")
                          + object.TableProperty(j, pcFileName).toString()
                          + QStringLiteral(") - ") + name + QStringLiteral("\n");
            }
            report += QStringLiteral("\n");
        }
    } catch (const platform::AppError &error) {
        MsgBox(error.description());
        bBad = false;
        return QString();
    } catch (const std::exception &error) {
        MsgBox(QString::fromLocal8Bit(error.what()));
        bBad = false;
        return QString();
    }
    return report;
}
