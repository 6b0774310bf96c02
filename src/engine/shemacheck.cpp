// The report is built from what succeeds: a failure while looking at one
// object (no such object, no row) passes that object over.
#include "engine/shemacheck.h"

#include "engine/objectchecks.h"
#include "schema/ciobject.h"
#include "schema/decl.h"
#include "schema/mainformport.h"
#include "schema/objectlistport.h"
#include "schema/objects.h"

#include <exception>

namespace {

const QString kLineBreak = QStringLiteral("\r\n");

// The entry of object i, or nothing when the object is not ticked or not "Local".
bool reportEntry(qint16 i, QString &entry)
{
    const ObjectListPort &list = objMainForm().objectList();
    const int position = ListPosByTag(list, i);
    if (position == 0 || !list.rowChecked(position))
        return false;
    const cIObject &obj = state::schema().object(i);
    if (obj.Location() != kLocationLocal)
        return false;
    QString strMsg;
    const bool passed = TestByDestKind(obj, false, strMsg);
    entry = obj.ObjectName() + QStringLiteral(": ")
            + (passed ? QStringLiteral(" Успешно ") + kLineBreak : strMsg) + kLineBreak;
    return true;
}

}  // namespace

QString TestShema()
{
    MainFormPort &form = objMainForm();
    const qint16 count = state::schema().nIObjectCount;
    form.ShowStatusProgress(QStringLiteral("Проверка схемы"), count);
    QString report;
    for (qint16 i = 1; i <= count; ++i) {
        try {
            QString entry;
            if (!reportEntry(i, entry))
                continue;
            report += entry;
            form.setProgressValue(form.progressValue() + 1);
        } catch (const std::exception &) {
            // passed over: the next object is checked
        }
    }
    form.HideStatusProgress();
    return report;
}
