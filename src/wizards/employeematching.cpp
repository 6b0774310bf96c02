/*
 * Fills the employee columns of the wizard grid by running one query per row against the
 * destination database, limited to the department link in the wizard state. MatchEmployees picks
 * tab number or name prefix once, builds the statement for it and binds each row's key.
 * NumSymCount turns the typed prefix length into a number, and its error is reported like a
 * database failure. The protocol file records each row as it is handled.
 */
#include "wizards/employeematching.h"

#include "engine/convertsupport.h"
#include "engine/cprotokol.h"
#include "platform/apperror.h"
#include "platform/busy.h"
#include "platform/connection.h"
#include "platform/errortext.h"
#include "platform/prompt.h"
#include "platform/recordset.h"
#include "wizards/wizard.h"
#include "wizards/wizardgrid.h"

#include <QApplication>

using platform::MsgBox;
using platform::PromptButtons;
using platform::PromptIcon;

namespace wizard {

namespace {

const QString kHyphens(50, QLatin1Char('-'));

}  // namespace

QString NumSymOnLeave(const QString &text)
{
    // Text that isn't blank is returned as typed, even if it is no number; NumSymCount judges it
    // later.
    return text.trimmed().isEmpty() ? kDefaultNumSym : text;
}

int NumSymCount(const QString &strNumSym)
{
    bool ok = false;
    // Surrounding blanks are allowed, so " 7 " gives 7. "3.5", letters and numbers too large for
    // an int fail the conversion and are refused along with 0 and negatives.
    const int count = strNumSym.trimmed().toInt(&ok);
    if (!ok || count < 1) {
        throw platform::AppError::application(
            1, QStringLiteral("Wizard"),
            QStringLiteral("Число символов для сопоставления должно быть целым числом больше "
                           "нуля: \"%1\"")
                .arg(strNumSym));
    }
    return count;
}

bool MatchEmployees(WizardGridPort &grid, bool bByTabNum, const QString &strNumSym)
{
    WizardState &s = state();
    cProtokol protocol;
    try {
        // Ends with the try block, so both message boxes below are shown after the busy state is
        // over.
        platform::BusyScope wait;
        protocol.setFileName(kTabNumsFile);
        QString title;
        QString sql = QStringLiteral(
            "SELECT TAB_NUM, name_empl FROM DICTIONARY_FACES WHERE LINK_DEP = ? AND ");
        int count = 0;
        if (bByTabNum) {
            title = QStringLiteral("Сопоставление по исходным табельным номерам");
            sql += QStringLiteral("TAB_NUM = ?");
        } else {
            title = QStringLiteral("Сопоставление по исходным наименованиям МОЛ");
            // Checked before the loop, so a bad length stops the matching with no row changed.
            // When matching by tab number, strNumSym is not looked at.
            count = NumSymCount(strNumSym);
            // count is a checked number; the key itself is bound.
            sql += QStringLiteral("LEFT(name_empl, %1) = ?").arg(count);
        }
        protocol.AddText(title);
        protocol.AddText(kHyphens);
        platform::Connection &dest = engine::destination();
        for (int row = 1; row < grid.Rows(); ++row) {
            const QString tabNum = rtrim(grid.TextMatrix(row, 3));
            const QString name = rtrim(grid.TextMatrix(row, 2));
            // The name is cut to the same length as LEFT in the statement: "Abcdef" with 5 gives
            // "Abcde". A shorter name is used whole.
            const QString key = bByTabNum ? tabNum : name.left(count);
            protocol.AddText(QStringLiteral("   исходный МОЛ: Таб.ном.: ") + tabNum
                             + QStringLiteral(",  ") + name);
            auto rs = dest.openRecordset(sql, {s.lngOwnDepLink, key});
            // Only the first record returned is used, and the statement sets no order among
            // several. A row without a match keeps whatever its columns 4 to 7 held.
            if (rs->eof()) {
                protocol.AddText(QStringLiteral("   сотрудник Телнира: НЕ НАЙДЕН"));
            } else {
                const QString foundTab = valueText(rs->value(0));
                const QString foundName = valueText(rs->value(1));
                // Columns 4 and 6 name the dictionaries, while 5 and 7 hold the codes within them:
                // the tab number found and the own department's code.
                grid.setTextMatrix(row, 4,
                                   GetApName(s.recApList.get(),
                                             QStringLiteral("DICTIONARY_EMPLOYERS")));
                grid.setTextMatrix(row, 5, foundTab);
                grid.setTextMatrix(row, 6,
                                   GetApName(s.recApList.get(),
                                             QStringLiteral("DICTIONARY_DEPARTMENT")));
                grid.setTextMatrix(row, 7, s.strOwnDepCode);
                protocol.AddText(QStringLiteral("   сотрудник Телнира: Таб.ном.: ") + foundTab
                                 + QStringLiteral(",  ") + foundName);
            }
            rs->close();
            protocol.AddText(kHyphens);
        }
    } catch (const std::exception &error) {
        protocol.closeFile();
        MsgBox(QStringLiteral("Сбой при сопоставлении табельных номеров.\n")
               + platform::errorText(error));
        return false;
    }
    // Reached only when the loop has passed every row, so a protocol without this line belongs to
    // a run that failed.
    protocol.AddText(QStringLiteral("Сопоставление завершено"));
    protocol.closeFile();
    MsgBox(QStringLiteral("Сопоставление завершено. Протокол сопоставления табельных номеров "
                          "находится в файле tabnums.txt"),
           PromptButtons::Ok, PromptIcon::Information, QStringLiteral("Мастер"));
    return true;
}

}  // namespace wizard
