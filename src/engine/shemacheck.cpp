// A failure while looking up an object's list row passes the object over; an
// object whose check cannot be made (the object itself missing, the check
// failing) gets a blocking entry with the failure's text.
#include "engine/shemacheck.h"

#include "engine/objectchecks.h"
#include "platform/errortext.h"
#include "platform/failurepolicy.h"
#include "schema/ciobject.h"
#include "schema/decl.h"
#include "schema/mainformport.h"
#include "schema/objectlistport.h"
#include "schema/objects.h"

#include <exception>

namespace {

const QString kLineBreak = QStringLiteral("\r\n");
const QString kNotCheckedHeading = QStringLiteral(" Ошибка: проверка объекта не выполнена. ");
const QString kNameHeading = QStringLiteral(" Ошибка в наименовании объекта. ");

// The entry of a "Local" object: the outcome of its check, or a blocking entry
// when its name cannot be stored; false for an object of another location.
bool objectEntry(const cIObject &obj, QString &entry, bool &blocking)
{
    if (obj.Location() != kLocationLocal)
        return false;
    const QString name = obj.ObjectName();
    // A name the key map cannot store would fail every row of the run.
    if (const QString problem = ObjectNameProblem(name); !problem.isEmpty()) {
        blocking = true;
        entry = name + QStringLiteral(": ") + kNameHeading + problem + kLineBreak + kLineBreak;
        return true;
    }
    QString strMsg;
    const CheckOutcome outcome = CheckByDestKind(obj, strMsg);
    blocking = outcome == CheckOutcome::Blocking;
    entry = name + QStringLiteral(": ")
            + (outcome == CheckOutcome::Passed ? QStringLiteral(" Успешно ") + kLineBreak
                                               : strMsg)
            + kLineBreak;
    return true;
}

// The entry of object i, or nothing when the object is not ticked or not
// "Local". An object whose check cannot be made gets a blocking entry.
bool reportEntry(qint16 i, QString &entry, bool &blocking)
{
    const ObjectListPort &list = objMainForm().objectList();
    const int position = ListPosByTag(list, i);
    if (position == 0 || !list.rowChecked(position))
        return false;
    QString name = list.rowText(position);
    bool listed = true;
    platform::attemptStep(
        [&] {
            const cIObject &obj = state::schema().object(i);
            name = obj.ObjectName();
            listed = objectEntry(obj, entry, blocking);
        },
        [&](const std::exception &error) {
            blocking = true;
            entry = name + QStringLiteral(": ") + kNotCheckedHeading + platform::errorText(error)
                    + kLineBreak + kLineBreak;
        });
    return listed;
}

// Adds the entry of object i to the report and advances the progress.
void addEntry(qint16 i, ShemaCheckResult &result, MainFormPort &form)
{
    QString entry;
    bool blocking = false;
    if (!reportEntry(i, entry, blocking))
        return;
    result.report += entry;
    result.blocking = result.blocking || blocking;
    form.setProgressValue(form.progressValue() + 1);
}

}  // namespace

ShemaCheckResult CheckShema()
{
    MainFormPort &form = objMainForm();
    const qint16 count = state::schema().nIObjectCount;
    form.ShowStatusProgress(QStringLiteral("Проверка схемы"), count);
    ShemaCheckResult result;
    // A failure on one object passes it over: the next object is checked.
    for (qint16 i = 1; i <= count; ++i)
        platform::attemptStep([&] { addEntry(i, result, form); }, platform::ignoreFailure());
    form.HideStatusProgress();
    return result;
}

QString TestShema()
{
    return CheckShema().report;
}
