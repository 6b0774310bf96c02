// Realisation of diagram relations: references between the destination records
// of two converted objects. Realised pairs: Брастин dictionary to Брастин
// dictionary (RelateDiction) and staff schedule to Брастин dictionary (RelateStaff).
#include "engine/cconvert.h"

#include "engine/convertsupport.h"
#include "engine/fieldvalues.h"
#include "engine/procbar.h"
#include "engine/relationkey.h"
#include "engine/relationtally.h"
#include "engine/runcontext.h"
#include "engine/routinesteps.h"
#include "platform/prompt.h"
#include "platform/recordset.h"
#include "platform/variantvalue.h"
#include "schema/decl.h"
#include "schema/destkind.h"
#include "schema/objects.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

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

// The code of the DICTION record link; empty for 0 or no such record.
QString codeOfRecord(qint32 link)
{
    if (link <= 0)
        return QString();
    auto rows = platform::MemoryRecordset::readAll(*engine::destination().openRecordset(
        QStringLiteral("SELECT CODE FROM DICTION WHERE LINK = ?"), {link}));
    return rows->eof() ? QString() : engine::blanksTrimmed(platform::toText(rows->value(0)));
}

// One realisation of a relation between two dictionary objects: for each
// source row of obj1, the reference from its record to the record of obj2
// that the row's foreign-key value names.
class DictionRelation {
public:
    DictionRelation(cConvert &convert, platform::Recordset &rec, const cIObject &obj1,
                    const cIObject &obj2, qint16 nFK, qint16 nPK)
        : m_convert(convert), m_rec(rec), m_obj1(obj1), m_obj2(obj2), m_nFK(nFK), m_nPK(nPK),
          m_passStep(run(), engine::passOver(run()))
    {
    }

    // The relation's settings, fixed for all rows; false when they cannot be read.
    bool readSettings()
    {
        return m_passStep([&] {
            m_fkCode = m_obj1.ObjectProperty(m_nFK, pcCode).toString();
            m_fkCol = m_obj1.ObjectProperty(m_nFK, pcSourceFPos).toInt() - 1;
            m_itemCode1 = m_obj1.DestProperty(pcDestCode).toString();
            m_itemCode2 = m_obj2.DestProperty(pcDestCode).toString();
            m_codeCol = SourcePosByRole(m_obj1, prCode) - 1;
            m_secondCol = SourcePosByRole(m_obj1, prPK) - 1;
            if (m_secondCol < 0)
                m_secondCol = SourcePosByRoleAfter(m_obj1, prPKFK, qint16(m_codeCol)) - 1;
            m_unique1 = m_obj1.Options(1);
            m_unique2 = m_obj2.Options(1);
            m_swap = m_obj1.Options(2)
                || (m_itemCode1 == QLatin1String("DICTIONARY_PAY_EMPLOER")
                    && m_fkCode == QLatin1String("COLUMN_REF_EMPL_PE"));
            m_employeeMode = m_obj1.Options(4);
            m_tnCol = SourcePosByFieldName(m_obj1, QStringLiteral("tn")) - 1;
            m_orgCol = SourcePosByFieldName(m_obj1, QStringLiteral("norg")) - 1;
            const qint32 number = descriptionNumber(m_obj1.Description());
            m_s1 = number == m_nFK && number >= 1;
            m_s2 = engine::blanksTrimmed(m_fkCode) == kOwnOrganisationField;
            m_s3 = m_obj2.Location() != kLocationLocal;
            m_key = engine::relationKey(m_obj2, m_nPK);
        });
    }

    // Many-to-many is refused unless the relation is one of the special ones.
    bool allowed()
    {
        const bool special = m_s1 || m_s2 || m_s3;
        if (!m_unique1 && !m_unique2) {
            const QString refusal = QStringLiteral("Связь многие-ко-многим не допустима. (")
                                    + m_obj1.ObjectName() + QStringLiteral(" - ")
                                    + m_obj2.ObjectName() + QLatin1Char(')');
            protocolLine(run(), refusal);
            if (!special) {
                m_refusal = refusal;
                return false;
            }
        }
        m_referencedUnique = m_unique2 || special;
        m_passStep([&] { m_ownOrganisation = m_convert.OurDepartment(); });
        return true;
    }

    // The references of the current row; false when the rows cannot be read
    // (employee mode without the tab. number and organisation columns).
    bool relateRow(qint32 pass)
    {
        m_passLinks = 0;
        m_passOutcome = Outcome::NotWritten;
        // Rows handed back by this pass's look-ups only.
        std::unique_ptr<platform::Recordset> referencingRows;
        std::unique_ptr<platform::Recordset> referencedRows;
        QString fkValue;
        QString key2;
        m_passStep([&] { fkValue = foreignKeyValue(m_rec, m_fkCol); });
        if (m_secondCol > 0)
            m_passStep([&] { key2 = keyText(m_secondCol); });
        qint32 referencing = 0;
        qint32 orgNumber = 0;
        if (m_employeeMode) {
            if (m_tnCol < 0 || m_orgCol < 0) {
                protocolLine(run(), QStringLiteral("Запись № ") + QString::number(pass)
                                    + QStringLiteral(", [CODE] = "));
                return false;
            }
            referencing = employeeLink(pass, orgNumber);
        } else {
            referencing = referencingLink(pass, key2, referencingRows);
        }
        const qint32 referenced = referencedLink(fkValue, orgNumber, referencedRows);
        writeReferences(referencing, referenced, fkValue, referencedRows);
        return true;
    }

    // The end of a pass, before its row is committed: its references count
    // unless the server ended the row's transaction (they went with it).
    void endPass()
    {
        ++m_passes;
        if (engine::rowLost(run())) {
            ++m_lost;
            return;
        }
        m_links += m_passLinks;
        if (m_passLinks > 0)
            return;
        switch (m_passOutcome) {
        case Outcome::NoReferencing: ++m_noReferencing; break;
        case Outcome::BlankKey: ++m_blankKey; break;
        case Outcome::NoReferenced: ++m_noReferenced; break;
        case Outcome::NotWritten: ++m_notWritten; break;
        }
    }

    // Why allowed() refused the relation.
    const QString &refusal() const { return m_refusal; }

    // What the relation came to: the references written and why rows got none.
    engine::RelationTally tally() const
    {
        engine::RelationTally tally;
        tally.realised = true;
        tally.rows = m_passes;
        tally.links = m_links;
        tally.add(QStringLiteral("не найдена запись объекта '") + m_obj1.ObjectName()
                      + QLatin1Char('\''),
                  m_noReferencing);
        tally.add(QStringLiteral("пустое значение внешнего ключа"), m_blankKey);
        tally.add(QStringLiteral("по значению внешнего ключа не найдена запись объекта '")
                      + m_obj2.ObjectName() + QLatin1Char('\''),
                  m_noReferenced);
        tally.add(QStringLiteral("ссылка не записана"), m_notWritten);
        tally.add(QStringLiteral("изменения записи не сохранены"), m_lost);
        return tally;
    }

private:
    QString keyText(int column) const
    {
        return engine::blanksTrimmed(engine::columnText(m_rec, column));
    }

    // Employee mode: the employee of the row's tab. number and organisation.
    qint32 employeeLink(qint32 pass, qint32 &orgNumber)
    {
        QString key;
        m_passStep([&] {
            key = engine::columnText(m_rec, m_tnCol);
            orgNumber = platform::toInt32(engine::columnValue(m_rec, m_orgCol));
        });
        protocolLine(run(), QStringLiteral("Запись № ") + QString::number(pass)
                            + QStringLiteral(", [CODE] = ") + key);
        qint32 link = 0;
        m_passStep([&] { link = m_convert.FindEmpl(orgNumber, key, 0); });
        return link;
    }

    // The record of obj1 of the row's key; many-to-one pairs the k-th row of a
    // key with the k-th key-map record of that key.
    qint32 referencingLink(qint32 pass, const QString &key2,
                           std::unique_ptr<platform::Recordset> &rows)
    {
        QString key;
        m_passStep([&] { key = keyText(m_codeCol); });
        protocolLine(run(), QStringLiteral("Запись № ") + QString::number(pass)
                            + QStringLiteral(", [CODE] = ") + key);
        qint32 link =
            m_convert.GetLinkForKey(key, m_itemCode1, key2, m_obj1.ObjectName(), rows);
        if (m_unique1 || !rows)
            return link;
        int k = m_rowsOfKey[key + QLatin1Char('\n') + key2]++;
        for (; k > 0 && !rows->eof(); --k)
            rows->moveNext();
        link = 0;
        if (!rows->eof())
            m_passStep([&] { link = platform::toInt32(rows->value(QStringLiteral("LINK"))); });
        return link;
    }

    // The record of obj2 the foreign-key value names (or the special target).
    qint32 referencedLink(const QString &fkValue, qint32 orgNumber,
                          std::unique_ptr<platform::Recordset> &rows)
    {
        qint32 referenced = 0;
        m_passStep([&] {
            if (m_s1) {
                const int tabCol = SourcePosByCode(m_obj1, m_fkCode) - 1;
                const QString tabNumber = FieldText(engine::columnField(m_rec, tabCol));
                referenced = m_convert.FindEmpl(orgNumber, tabNumber, m_ownOrganisation);
            } else if (m_s2) {
                referenced = m_ownOrganisation;
            } else if (m_s3) {
                // An existing dictionary: the server part finds the record, by its
                // code (0) or by the field of that order number (negated).
                referenced = -qint32(m_nPK);
            } else if (m_key.by == engine::RelationKey::By::Attribute) {
                // Keyed by another field: the record whose attribute holds the value.
                referenced = m_convert.GetFromDICTION(fkValue, m_itemCode2, m_key.name);
            } else if (state::schema().nUseConvTable == 1) {
                referenced = m_convert.GetLinkForKey(fkValue, m_itemCode2, QString(),
                                                     m_obj2.ObjectName(), rows);
            } else {
                referenced = m_convert.GetFromDICTION(fkValue, m_itemCode2, QString());
            }
        });
        return referenced;
    }

    void writeReferences(qint32 referencing, qint32 referenced, const QString &fkValue,
                         std::unique_ptr<platform::Recordset> &referencedRows)
    {
        if (referencing == 0) {
            m_passOutcome = Outcome::NoReferencing;
            protocolLine(run(), QStringLiteral("Недопустимое значение LINK = 0 в RelateDiction(")
                                + m_itemCode1 + QLatin1Char(',') + m_itemCode2 + QLatin1Char(')'));
        } else if (referenced == 0 && !m_s3) {
            m_passOutcome = fkValue.isEmpty() && !m_s2 ? Outcome::BlankKey : Outcome::NoReferenced;
            return;
        } else if (m_unique1 && m_referencedUnique) {
            protocolLine(run(), QStringLiteral("Определение ссылки для значения '") + fkValue
                                + QLatin1Char('\''));
            bool written = false;
            m_passStep([&] { written = addReference(referencing, referenced, fkValue); });
            protocolLine(run(), written ? QStringLiteral("Успешно")
                                 : QStringLiteral("!!! Ссылка не определена"));
        } else if (m_unique1 && referencedRows) {
            for (; !referencedRows->eof(); referencedRows->moveNext())
                m_passStep([&] {
                    addReference(referencing,
                                 platform::toInt32(referencedRows->value(QStringLiteral("LINK"))),
                                 fkValue);
                });
        } else if (m_unique1) {
            // Found by its code in the dictionary: the one record there is.
            m_passStep([&] { addReference(referencing, referenced, fkValue); });
        } else if (referencing > 0 && (referenced > 0 || m_s3)) {
            // Many-to-one: this row's record and the record its own value
            // names; a negative LINK only as the external-object convention.
            m_passStep([&] { addReference(referencing, referenced, fkValue); });
        }
    }

    // Writes one reference; true when the procedure says it was written (RES above 0).
    bool addReference(qint32 referencing, qint32 referenced, const QString &fkValue)
    {
        platform::Command &cmd = engine::onDestination(m_convert.cmdAddDictionRef());
        cmd.setValue(QStringLiteral("LINK_PRIMARY"), m_swap ? referenced : referencing);
        cmd.setValue(QStringLiteral("LINK_FOREIGN"), m_swap ? referencing : referenced);
        cmd.setValue(QStringLiteral("OBJECT"), m_fkCode);
        cmd.setValue(QStringLiteral("DICTIONCODE"), m_itemCode2);
        cmd.setValue(QStringLiteral("FKVALUE"), fkValue);
        cmd.execute();
        const bool written = platform::toInt32(cmd.value(QStringLiteral("RES"))) > 0;
        if (written)
            ++m_passLinks;
        return written;
    }

    // The run handed to the routine.
    engine::RunContext &run() const { return m_convert.run(); }

    cConvert &m_convert;
    platform::Recordset &m_rec;
    const cIObject &m_obj1;
    const cIObject &m_obj2;
    const qint16 m_nFK;
    const qint16 m_nPK;
    QString m_fkCode, m_itemCode1, m_itemCode2;
    int m_fkCol = -1, m_codeCol = -1, m_secondCol = -1, m_tnCol = -1, m_orgCol = -1;
    bool m_unique1 = false, m_unique2 = false, m_swap = false, m_employeeMode = false;
    bool m_s1 = false, m_s2 = false, m_s3 = false;
    bool m_referencedUnique = false;
    engine::RelationKey m_key;  // what the relation's key names in obj2
    qint32 m_ownOrganisation = 0;
    // Many-to-one: source rows of each referencing key met so far.
    QHash<QString, int> m_rowsOfKey;
    QString m_refusal;  // why the relation ended before its rows
    // Runs one step of a relation pass; a failure is logged by its description
    // alone and the pass goes on. True when the step succeeded.
    const engine::StepTrap m_passStep;

    // Why a pass wrote no reference.
    enum class Outcome { NoReferencing, BlankKey, NoReferenced, NotWritten };
    qint32 m_passLinks = 0;
    Outcome m_passOutcome = Outcome::NotWritten;
    // The relation so far: passes, references kept, passes without one by reason.
    qint32 m_passes = 0, m_links = 0;
    qint32 m_noReferencing = 0, m_blankKey = 0, m_noReferenced = 0, m_notWritten = 0, m_lost = 0;
};

}  // namespace

void cConvert::RelateObjects(platform::Recordset &rec, const cIObject &obj1, const cIObject &obj2,
                             const QString &nObjectGroup1, const QString &nObjectGroup2, qint16 nFK,
                             qint16 nPK, ProcBar &ProcBar)
{
    const RunForCall handed(*this);
    const DestKind kind1 = destKind(nObjectGroup1);
    const DestKind kind2 = destKind(nObjectGroup2);
    if (kind2 == DestKind::BrastinDictionaries && kind1 == DestKind::BrastinDictionaries)
        RelateDiction(rec, obj1, obj2, nFK, nPK, ProcBar);
    if (kind2 == DestKind::BrastinDictionaries && kind1 == DestKind::Staff)
        RelateStaff(rec, obj1, obj2, nFK, nPK, ProcBar);
}

void cConvert::RelateDiction(platform::Recordset &rec, const cIObject &obj1, const cIObject &obj2,
                             qint16 nFK, qint16 nPK, ProcBar &ProcBar)
{
    engine::StartProcBar(ProcBar, rec);
    engine::RelationTally &tally = run().relation;
    // A relation ended before its rows: none of them got a reference.
    auto refuse = [&](const QString &why) {
        tally = engine::RelationTally();
        tally.realised = true;
        tally.rows = std::max(rec.recordCount(), 0);
        tally.refusal = why;
    };
    if (nFK == 0) {
        const QString refusal = QStringLiteral("Нет внешнего ключа в объединении ")
                                + obj1.ObjectName() + QStringLiteral(" - ") + obj2.ObjectName();
        protocolLine(run(), refusal);
        refuse(refusal);
        return;
    }
    DictionRelation relation(*this, rec, obj1, obj2, nFK, nPK);
    if (!relation.readSettings()) {
        refuse(QStringLiteral("параметры связи не прочитаны"));
        return;
    }
    if (!relation.allowed()) {
        refuse(relation.refusal());
        return;
    }
    bool ended = true;
    for (qint32 pass = 1; !rec.eof(); ++pass) {
        if (!relation.relateRow(pass)) {
            ended = false;
            break;
        }
        relation.endPass();
        engine::finishRow(run(), ProcBar, rec);
    }
    tally = relation.tally();
    protocolLine(run(), tally.fileLine());
    if (!ended)
        tally.refusal = QStringLiteral("в источнике нет столбца tn или norg");
}

void cConvert::RelateStaff(platform::Recordset &rec, const cIObject &obj1, const cIObject &obj2,
                           qint16 nFK, qint16 nPK, ProcBar &ProcBar)
{
    engine::StartProcBar(ProcBar, rec);
    qint32 rows = 0, links = 0, blank = 0, notWritten = 0, lost = 0;
    // The first failure ends the relation.
    const bool ended = engine::attemptStep(run(),
        [&] {
            if (nFK == 0)
                throw platform::AppError(platform::Error::Unnumbered, QStringLiteral("RelateStaff"),
                                         QStringLiteral("Нет внешнего ключа в объединении ")
                                             + obj1.ObjectName() + QStringLiteral(" - ")
                                             + obj2.ObjectName());
            const QString fkCode = obj1.ObjectProperty(nFK, pcCode).toString();
            const int fkCol = obj1.ObjectProperty(nFK, pcSourceFPos).toInt() - 1;
            const QString itemCode2 = obj2.DestProperty(pcDestCode).toString();
            // The staff kind's own fields name the cell by department and post code;
            // an object without them by its first three columns.
            const int subdivCol = SourcePosByCode(obj1, QStringLiteral("SUBDIV")) - 1;
            const int postCol = SourcePosByCode(obj1, QStringLiteral("POST")) - 1;
            const bool fixedSet = subdivCol >= 0 && postCol >= 0;
            // The key map holds no record of an existing dictionary: found by its code.
            const qint16 useTable =
                obj2.Location() == kLocationLocal ? state::schema().nUseConvTable : qint16(0);
            // Keyed by an attribute: the procedure is handed the code of the
            // record whose attribute holds the value.
            QString attribute;
            const bool byAttribute =
                !engine::dictionaryField(run(), itemCode2, engine::relationKey(obj2, nPK), attribute)
                || !attribute.isEmpty();
            while (!rec.eof()) {
                const QString orgId =
                    fixedSet ? QString() : FieldText(engine::columnField(rec, 0));
                const QString departmentId =
                    FieldText(engine::columnField(rec, fixedSet ? subdivCol : 1));
                const QString postId = FieldText(engine::columnField(rec, fixedSet ? postCol : 2));
                const QString fkValue = foreignKeyValue(rec, fkCol);
                ++rows;
                bool written = false;
                QString recordCode = fkValue;
                if (!fkValue.isEmpty() && byAttribute)
                    recordCode = codeOfRecord(attribute.isEmpty()
                                                  ? 0 : GetFromDICTION(fkValue, itemCode2, attribute));
                if (!recordCode.isEmpty()) {
                    platform::Command &cmd = engine::onDestination(cmdAddStaffDictionRef());
                    cmd.setValue(QStringLiteral("ORGID"), orgId);
                    cmd.setValue(QStringLiteral("OTDID"), departmentId);
                    cmd.setValue(QStringLiteral("DOLID"), postId);
                    cmd.setValue(QStringLiteral("FKVALUE"), recordCode);
                    cmd.setValue(QStringLiteral("FKCODE"), fkCode);
                    cmd.setValue(QStringLiteral("DICTIONCODE"), itemCode2);
                    cmd.setValue(QStringLiteral("USETABLE"), byAttribute ? qint16(0) : useTable);
                    cmd.execute();
                    written = platform::toInt32(cmd.value(QStringLiteral("RES"))) > 0;
                }
                // What the server undid with the row's transaction is not counted.
                if (engine::rowLost(run()))
                    ++lost;
                else if (written)
                    ++links;
                else if (fkValue.isEmpty())
                    ++blank;
                else
                    ++notWritten;
                engine::finishRow(run(), ProcBar, rec);
            }
        },
        engine::tellFailure(run(), QString(), platform::PromptIcon::Critical,
                            QStringLiteral("Внимание!")));
    engine::RelationTally &tally = run().relation;
    tally = engine::RelationTally();
    tally.realised = true;
    if (nFK == 0) {
        tally.rows = std::max(rec.recordCount(), 0);
        tally.refusal = QStringLiteral("Нет внешнего ключа в объединении ") + obj1.ObjectName()
                        + QStringLiteral(" - ") + obj2.ObjectName();
        return;
    }
    tally.rows = rows;
    tally.links = links;
    tally.add(QStringLiteral("пустое значение внешнего ключа"), blank);
    tally.add(QStringLiteral("ссылка не записана"), notWritten);
    tally.add(QStringLiteral("изменения записи не сохранены"), lost);
    // The row in work when a failure ended the relation.
    tally.add(QStringLiteral("сбой"), rows - links - blank - notWritten - lost);
    tally.broken = !ended;
    protocolLine(run(), tally.fileLine());
}
