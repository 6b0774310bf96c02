// Realisation of diagram relations: references between the destination records
// of two converted objects. Realised pairs: Брастин dictionary to Брастин
// dictionary (RelateDiction) and staff schedule to Брастин dictionary (RelateStaff).
#include "engine/cconvert.h"

#include "engine/convertsupport.h"
#include "engine/fieldvalues.h"
#include "engine/procbar.h"
#include "platform/errortext.h"
#include "platform/prompt.h"
#include "platform/variantvalue.h"
#include "schema/decl.h"
#include "schema/objects.h"

#include <QHash>
#include <QRegularExpression>
#include <cmath>

using engine::protocolLine;

namespace {

const QString kOwnOrganisationField = QStringLiteral("REF_LINK_DEPARTMENT02");

// The number at the start of the first five characters of a description,
// rounded half to even; 0 when they do not begin with a number.
qint32 descriptionNumber(const QString &description)
{
    static const QRegularExpression number(
        QStringLiteral("^\\s*([+-]?(?:\\d+(?:\\.\\d*)?|\\.\\d+))"));
    const auto match = number.match(description.left(5));
    if (!match.hasMatch())
        return 0;
    return qint32(std::nearbyint(match.captured(1).toDouble()));
}

// The foreign-key value of the current row: Null as empty text, blanks removed.
QString foreignKeyValue(const platform::Recordset &rec, int fkCol)
{
    return engine::blanksTrimmed(engine::shownText(engine::columnValue(rec, fkCol)));
}

// Runs one step of a relation pass; a failure is logged by its description
// alone and the pass goes on. True when the step succeeded.
template <typename Step>
bool passStep(Step &&step)
{
    try {
        step();
        return true;
    } catch (const std::exception &error) {
        engine::passLostConnection(error);
        protocolLine(platform::errorText(error));
        return false;
    }
}

}  // namespace

void cConvert::RelateObjects(platform::Recordset &rec, const cIObject &obj1, const cIObject &obj2,
                             const QString &nObjectGroup1, const QString &nObjectGroup2, qint16 nFK,
                             qint16 nPK, ProcBar &ProcBar)
{
    if (nObjectGroup2 == ObjectGroup::Brastin && nObjectGroup1 == ObjectGroup::Brastin)
        RelateDiction(rec, obj1, obj2, nFK, nPK, ProcBar);
    if (nObjectGroup2 == ObjectGroup::Brastin && nObjectGroup1 == ObjectGroup::Staff)
        RelateStaff(rec, obj1, obj2, nFK, ProcBar);
}

void cConvert::RelateDiction(platform::Recordset &rec, const cIObject &obj1, const cIObject &obj2,
                             qint16 nFK, qint16 nPK, ProcBar &ProcBar)
{
    engine::StartProcBar(ProcBar, rec);
    if (nFK == 0) {
        protocolLine(QStringLiteral("Нет внешнего ключа в объединении ") + obj1.ObjectName()
                     + QStringLiteral(" - ") + obj2.ObjectName());
        return;
    }

    QString fkCode;
    int fkCol = -1;
    QString itemCode1;
    QString itemCode2;
    int codeCol = -1;
    int secondCol = -1;
    bool unique1 = false;
    bool unique2 = false;
    bool swap = false;
    bool employeeMode = false;
    int tnCol = -1;
    int orgCol = -1;
    bool s1 = false;
    bool s2 = false;
    bool s3 = false;
    if (!passStep([&] {
            fkCode = obj1.ObjectProperty(nFK, pcCode).toString();
            fkCol = obj1.ObjectProperty(nFK, pcSourceFPos).toInt() - 1;
            itemCode1 = obj1.DestProperty(pcDestCode).toString();
            itemCode2 = obj2.DestProperty(pcDestCode).toString();
            codeCol = SourcePosByRole(obj1, prCode) - 1;
            secondCol = SourcePosByRole(obj1, prPK) - 1;
            if (secondCol < 0)
                secondCol = SourcePosByRoleAfter(obj1, prPKFK, qint16(codeCol)) - 1;
            unique1 = obj1.Options(1);
            unique2 = obj2.Options(1);
            swap = obj1.Options(2)
                   || (itemCode1 == QLatin1String("DICTIONARY_PAY_EMPLOER")
                       && fkCode == QLatin1String("COLUMN_REF_EMPL_PE"));
            employeeMode = obj1.Options(4);
            tnCol = SourcePosByFieldName(obj1, QStringLiteral("tn")) - 1;
            orgCol = SourcePosByFieldName(obj1, QStringLiteral("norg")) - 1;
            const qint32 number = descriptionNumber(obj1.Description());
            s1 = number == nFK && number >= 1;
            s2 = engine::blanksTrimmed(fkCode) == kOwnOrganisationField;
            s3 = obj2.Location() != kLocationLocal;
        }))
        return;
    const bool special = s1 || s2 || s3;

    if (!unique1 && !unique2) {
        protocolLine(QStringLiteral("Связь многие-ко-многим не допустима. (") + obj1.ObjectName()
                     + QStringLiteral(" - ") + obj2.ObjectName() + QLatin1Char(')'));
        if (!special)
            return;
    }
    const bool referencedUnique = unique2 || special;

    qint32 ownOrganisation = 0;
    passStep([&] { ownOrganisation = OurDepartment(); });

    // Writes one reference; RES of the procedure.
    auto addReference = [&](qint32 referencing, qint32 referenced, const QString &fkValue) {
        platform::Command &cmd = engine::onDestination(cmdAddDictionRef());
        cmd.setValue(QStringLiteral("LINK_PRIMARY"), swap ? referenced : referencing);
        cmd.setValue(QStringLiteral("LINK_FOREIGN"), swap ? referencing : referenced);
        cmd.setValue(QStringLiteral("OBJECT"), fkCode);
        cmd.setValue(QStringLiteral("DICTIONCODE"), itemCode2);
        cmd.setValue(QStringLiteral("FKVALUE"), fkValue);
        cmd.execute();
        return cmd.value(QStringLiteral("RES"));
    };
    auto advance = [&] {
        rec.moveNext();
        ProcBar.setValue(ProcBar.value() + 1);
    };
    // Many-to-one: source rows of each referencing key met so far, so that the
    // k-th row of a key is paired with the k-th key-map record of that key.
    QHash<QString, int> rowsOfKey;

    for (qint32 pass = 1; !rec.eof(); ++pass) {
        // Rows handed back by this pass's look-ups only.
        std::unique_ptr<platform::Recordset> referencingRows;
        std::unique_ptr<platform::Recordset> referencedRows;
        QString fkValue;
        QString key2;
        passStep([&] { fkValue = foreignKeyValue(rec, fkCol); });
        if (secondCol > 0)
            passStep([&] {
                key2 = engine::blanksTrimmed(engine::columnText(rec, secondCol));
            });

        qint32 referencing = 0;
        qint32 orgNumber = 0;
        if (employeeMode) {
            if (tnCol < 0 || orgCol < 0) {
                protocolLine(QStringLiteral("Запись № ") + QString::number(pass)
                             + QStringLiteral(", [CODE] = "));
                return;
            }
            QString key;
            passStep([&] {
                key = engine::columnText(rec, tnCol);
                orgNumber = platform::toInt32(engine::columnValue(rec, orgCol));
            });
            protocolLine(QStringLiteral("Запись № ") + QString::number(pass)
                         + QStringLiteral(", [CODE] = ") + key);
            passStep([&] { referencing = FindEmpl(orgNumber, key, 0); });
        } else {
            QString key;
            passStep([&] {
                key = engine::blanksTrimmed(engine::columnText(rec, codeCol));
            });
            protocolLine(QStringLiteral("Запись № ") + QString::number(pass)
                         + QStringLiteral(", [CODE] = ") + key);
            referencing = GetLinkForKey(key, itemCode1, key2, obj1.ObjectName(), referencingRows);
            if (!unique1 && referencingRows) {
                int k = rowsOfKey[key + QLatin1Char('\n') + key2]++;
                for (; k > 0 && !referencingRows->eof(); --k)
                    referencingRows->moveNext();
                referencing = 0;
                if (!referencingRows->eof())
                    passStep([&] {
                        referencing =
                            platform::toInt32(referencingRows->value(QStringLiteral("LINK")));
                    });
            }
        }

        qint32 referenced = 0;
        passStep([&] {
            if (s1) {
                const int tabCol = SourcePosByCode(obj1, fkCode) - 1;
                const QString tabNumber = FieldText(engine::columnField(rec, tabCol));
                referenced = FindEmpl(orgNumber, tabNumber, ownOrganisation);
            } else if (s2) {
                referenced = ownOrganisation;
            } else if (s3) {
                referenced = -qint32(nPK);
            } else if (state::schema().nUseConvTable == 1) {
                referenced = GetLinkForKey(fkValue, itemCode2, QString(), obj2.ObjectName(),
                                           referencedRows);
            } else {
                referenced = GetFromDICTION(fkValue, itemCode2, QString());
            }
        });

        if (referencing == 0) {
            protocolLine(QStringLiteral("Недопустимое значение LINK = 0 в RelateDiction(") + itemCode1
                         + QLatin1Char(',') + itemCode2 + QLatin1Char(')'));
        } else if (referenced != 0) {
            if (unique1 && referencedUnique) {
                protocolLine(QStringLiteral("Определение ссылки для значения '") + fkValue
                             + QLatin1Char('\''));
                bool written = false;
                passStep([&] { written = platform::toInt32(addReference(referencing, referenced,
                                                                        fkValue)) > 0; });
                protocolLine(written ? QStringLiteral("Успешно")
                                     : QStringLiteral("!!! Ссылка не определена"));
            } else if (unique1) {
                if (referencedRows) {
                    for (; !referencedRows->eof(); referencedRows->moveNext())
                        passStep([&] {
                            addReference(referencing,
                                         platform::toInt32(referencedRows->value(QStringLiteral("LINK"))),
                                         fkValue);
                        });
                } else {
                    // Found by its code in the dictionary: the one record there is.
                    passStep([&] { addReference(referencing, referenced, fkValue); });
                }
            } else if (referencing > 0 && (referenced > 0 || s3)) {
                // Many-to-one: this row's record and the record its own value
                // names; a negative LINK only as the external-object convention.
                passStep([&] { addReference(referencing, referenced, fkValue); });
            }
        }

        advance();
        engine::letEventsRun();
    }
}

void cConvert::RelateStaff(platform::Recordset &rec, const cIObject &obj1, const cIObject &obj2,
                           qint16 nFK, ProcBar &ProcBar)
{
    engine::StartProcBar(ProcBar, rec);
    try {
        if (nFK == 0)
            throw platform::AppError(platform::Error::Unnumbered, QStringLiteral("RelateStaff"),
                                     QStringLiteral("Нет внешнего ключа в объединении ")
                                         + obj1.ObjectName() + QStringLiteral(" - ")
                                         + obj2.ObjectName());
        const QString fkCode = obj1.ObjectProperty(nFK, pcCode).toString();
        const int fkCol = obj1.ObjectProperty(nFK, pcSourceFPos).toInt() - 1;
        const QString itemCode2 = obj2.DestProperty(pcDestCode).toString();
        while (!rec.eof()) {
            const QString orgId = FieldText(engine::columnField(rec, 0));
            const QString departmentId = FieldText(engine::columnField(rec, 1));
            const QString postId = FieldText(engine::columnField(rec, 2));
            const QString fkValue = foreignKeyValue(rec, fkCol);
            if (!fkValue.isEmpty()) {
                platform::Command &cmd = engine::onDestination(cmdAddStaffDictionRef());
                cmd.setValue(QStringLiteral("ORGID"), orgId);
                cmd.setValue(QStringLiteral("OTDID"), departmentId);
                cmd.setValue(QStringLiteral("DOLID"), postId);
                cmd.setValue(QStringLiteral("FKVALUE"), fkValue);
                cmd.setValue(QStringLiteral("FKCODE"), fkCode);
                cmd.setValue(QStringLiteral("DICTIONCODE"), itemCode2);
                cmd.setValue(QStringLiteral("USETABLE"), state::schema().nUseConvTable);
                cmd.execute();
                cmd.value(QStringLiteral("RES"));
            }
            rec.moveNext();
            ProcBar.setValue(ProcBar.value() + 1);
            engine::letEventsRun();
        }
    } catch (const std::exception &error) {
        engine::passLostConnection(error);
        platform::MsgBox(platform::errorText(error), platform::PromptButtons::Ok,
                         platform::PromptIcon::Critical, QStringLiteral("Внимание!"));
    }
}
