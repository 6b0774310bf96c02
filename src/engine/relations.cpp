// Realisation of diagram relations: references between the destination records
// of two converted objects. Realised pairs: Брастин dictionary to Брастин
// dictionary (RelateDiction) and staff schedule to Брастин dictionary (RelateStaff).
#include "engine/cconvert.h"

#include "engine/commitresolution.h"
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
#include <QSet>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <utility>

using engine::CommitFate;
using engine::protocolLine;

namespace {

// Whether reference link is in the destination, for a pass whose commit got no answer.
engine::CommitWitness referenceWitness(qint32 link)
{
    return {QStringLiteral("SELECT count(*) FROM DICTION_REF WHERE LINK = ?"), {link}, false,
            QStringLiteral("ссылку DICTION_REF с LINK = ") + QString::number(link)};
}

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

    // The end of a pass, by what the destination holds of it: committed, its
    // references count; absent, they went with its transaction (and the
    // records it replaced first keep their references); not known, they are
    // counted as such.
    void passEnded(CommitFate fate)
    {
        ++m_passes;
        const QStringList replaced = std::exchange(m_passSlots, {});
        if (fate == CommitFate::Absent) {
            for (const QString &slot : replaced)
                m_slots.remove(slot);
            ++m_lost;
            return;
        }
        if (fate == CommitFate::Unknown) {
            m_unknown += m_passLinks;
            if (m_passLinks == 0)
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
        tally.unknown = m_unknown;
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

    // Writes one reference; true when the procedure says it was written (RES, the
    // reference's LINK, above 0). The first reference of a record and field in
    // this run replaces the ones the record had through the field; later ones
    // of the run are added beside it.
    bool addReference(qint32 referencing, qint32 referenced, const QString &fkValue)
    {
        const qint32 primary = m_swap ? referenced : referencing;
        platform::Command &cmd = engine::onDestination(m_convert.cmdAddDictionRef());
        cmd.setValue(QStringLiteral("LINK_PRIMARY"), primary);
        cmd.setValue(QStringLiteral("LINK_FOREIGN"), m_swap ? referencing : referenced);
        cmd.setValue(QStringLiteral("OBJECT"), m_fkCode);
        cmd.setValue(QStringLiteral("DICTIONCODE"), m_itemCode2);
        cmd.setValue(QStringLiteral("FKVALUE"), fkValue);
        cmd.execute();
        const qint32 link = platform::toInt32(cmd.value(QStringLiteral("RES")));
        if (link <= 0)
            return false;
        if (m_passLinks++ == 0)
            engine::witnessWork(run(), referenceWitness(link));
        // A record the server finds by the value (an existing dictionary) is
        // known here by the value.
        const QString slot = primary > 0 ? QString::number(primary)
                                         : QString::number(primary) + QLatin1Char('\n') + fkValue;
        if (!m_slots.contains(slot)) {
            m_slots.insert(slot);
            m_passSlots << slot;
            // A failure here leaves the reference written beside the earlier ones.
            m_passStep([&] {
                engine::destination().execute(
                    QStringLiteral("DELETE FROM DICTION_REF WHERE LINK <> ? AND LINK_PRIMARY = "
                                   "(SELECT LINK_PRIMARY FROM DICTION_REF WHERE LINK = ?) AND "
                                   "OBJECT = (SELECT OBJECT FROM DICTION_REF WHERE LINK = ?)"),
                    {link, link, link});
            });
        }
        return true;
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
    // The records (by referencing LINK) whose references through the field
    // this run replaced, and those the pass in work replaced first.
    QSet<QString> m_slots;
    QStringList m_passSlots;
    QString m_refusal;  // why the relation ended before its rows
    // Runs one step of a relation pass; a failure is logged by its description
    // alone and the pass goes on. True when the step succeeded.
    const engine::StepTrap m_passStep;

    // Why a pass wrote no reference.
    enum class Outcome { NoReferencing, BlankKey, NoReferenced, NotWritten };
    qint32 m_passLinks = 0;
    Outcome m_passOutcome = Outcome::NotWritten;
    // The relation so far: passes, references kept, passes without one by reason.
    qint32 m_passes = 0, m_links = 0, m_unknown = 0;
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
    // The tally is kept as the passes end, so a relation stopped by a loss
    // tells what the destination holds.
    auto passEnded = [&](CommitFate fate) {
        relation.passEnded(fate);
        tally = relation.tally();
    };
    for (qint32 pass = 1; !rec.eof(); ++pass) {
        bool related = false;
        try {
            related = relation.relateRow(pass);
        } catch (...) {
            passEnded(CommitFate::Absent);
            throw;
        }
        if (!related) {
            ended = false;
            break;
        }
        engine::finishRow(run(), ProcBar, rec, passEnded);
    }
    tally = relation.tally();
    protocolLine(run(), tally.fileLine());
    if (!ended)
        tally.refusal = QStringLiteral("в источнике нет столбца tn или norg");
}

namespace {

// The staff kind's own fields: a reference through one of them is filed under
// the dictionary it points into.
const QSet<QString> kStaffOwnFields = {"SUBDIV", "SUBDIVNAME", "POST", "POSTNAME", "OKLAD",
                                       "ETS", "NUM_STAKE", "DATE_BEGIN", "DATE_END"};

// The staff cells of a department and post code, in SQL, for the field code ?1
// and the codes ?2, ?3.
const QString kStaffCellReferences = QStringLiteral(
    "FROM DICTION_REF WHERE OBJECT IN (SELECT LINK FROM S_OBJECTS WHERE CODE = ?) AND "
    "LINK_PRIMARY IN (SELECT H.LINK FROM STAFF_HEAD H JOIN SUBDIV S ON S.LINK = H.SUBDIV_LINK "
    "JOIN POSTS P ON P.LINK = H.POST_LINK WHERE S.CODE = ? AND P.CODE = ?)");

// The witness of the reference just written to a cell of a department and post
// (params as kStaffCellReferences takes them): the newest of the cells'
// references. Without an answer the row's commit has no witness.
void witnessStaffReference(engine::RunContext &run, platform::Connection &cnn,
                           const QVariantList &params)
{
    qint32 link = 0;
    try {
        const auto newest =
            cnn.openRecordset(QStringLiteral("SELECT max(LINK) ") + kStaffCellReferences, params);
        const QVariant value = newest->eof() ? QVariant() : newest->value(0);
        link = platform::isNullValue(value) ? 0 : platform::toInt32(value);
    } catch (const std::exception &error) {
        engine::passLostConnection(error);
    }
    if (link > 0)
        engine::witnessWork(run, referenceWitness(link));
}

}  // namespace

void cConvert::RelateStaff(platform::Recordset &rec, const cIObject &obj1, const cIObject &obj2,
                           qint16 nFK, qint16 nPK, ProcBar &ProcBar)
{
    engine::StartProcBar(ProcBar, rec);
    qint32 rows = 0, links = 0, blank = 0, notWritten = 0, lost = 0, unknown = 0;
    engine::RelationTally &tally = run().relation;
    // The tally as it stands; failed: rows that a failure left without their end.
    auto keepTally = [&](qint32 failed) {
        tally = engine::RelationTally();
        tally.realised = true;
        tally.rows = rows;
        tally.links = links;
        tally.unknown = unknown;
        tally.add(QStringLiteral("пустое значение внешнего ключа"), blank);
        tally.add(QStringLiteral("ссылка не записана"), notWritten);
        tally.add(QStringLiteral("изменения записи не сохранены"), lost);
        tally.add(QStringLiteral("сбой"), failed);
    };
    // The departments and posts whose cells' references this run replaced, and
    // those the row in work replaced first.
    QSet<QString> cleared;
    QStringList rowCleared;
    // What the row in work wrote, until it ends.
    bool written = false, blankKey = false;
    auto rowEnded = [&](CommitFate fate) {
        const QStringList replaced = std::exchange(rowCleared, {});
        if (fate == CommitFate::Absent) {
            for (const QString &cells : replaced)
                cleared.remove(cells);
            ++lost;
        } else if (fate == CommitFate::Unknown) {
            if (written)
                ++unknown;
            else
                ++lost;
        } else if (written) {
            ++links;
        } else if (blankKey) {
            ++blank;
        } else {
            ++notWritten;
        }
        keepTally(0);
    };
    keepTally(0);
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
            const QString fieldCode = kStaffOwnFields.contains(fkCode) ? itemCode2 : fkCode;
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
                written = false;
                blankKey = false;
                ++rows;
                try {
                    const QString orgId =
                        fixedSet ? QString() : FieldText(engine::columnField(rec, 0));
                    const QString departmentId =
                        FieldText(engine::columnField(rec, fixedSet ? subdivCol : 1));
                    const QString postId =
                        FieldText(engine::columnField(rec, fixedSet ? postCol : 2));
                    const QString fkValue = foreignKeyValue(rec, fkCol);
                    blankKey = fkValue.isEmpty();
                    if (!blankKey) {
                        platform::Connection &cnn = engine::destination();
                        // The cells' references through the field are replaced once
                        // per run, before the first of them.
                        const QString cells = departmentId + QLatin1Char('\n') + postId;
                        if (!cleared.contains(cells)) {
                            cleared.insert(cells);
                            rowCleared << cells;
                            cnn.execute(QStringLiteral("DELETE ") + kStaffCellReferences,
                                        {fieldCode, departmentId, postId});
                        }
                        QString recordCode = fkValue;
                        if (byAttribute)
                            recordCode = codeOfRecord(
                                attribute.isEmpty() ? 0
                                                    : GetFromDICTION(fkValue, itemCode2, attribute));
                        if (!recordCode.isEmpty()) {
                            platform::Command &cmd =
                                engine::onDestination(cmdAddStaffDictionRef());
                            cmd.setValue(QStringLiteral("ORGID"), orgId);
                            cmd.setValue(QStringLiteral("OTDID"), departmentId);
                            cmd.setValue(QStringLiteral("DOLID"), postId);
                            cmd.setValue(QStringLiteral("FKVALUE"), recordCode);
                            cmd.setValue(QStringLiteral("FKCODE"), fkCode);
                            cmd.setValue(QStringLiteral("DICTIONCODE"), itemCode2);
                            cmd.setValue(QStringLiteral("USETABLE"),
                                         byAttribute ? qint16(0) : useTable);
                            cmd.execute();
                            written = platform::toInt32(cmd.value(QStringLiteral("RES"))) > 0;
                        }
                        if (written)
                            witnessStaffReference(run(), cnn,
                                                  {fieldCode, departmentId, postId});
                    }
                } catch (const platform::ConnectionLostError &) {
                    // The row's writes went with the connection.
                    ++lost;
                    keepTally(0);
                    throw;
                } catch (...) {
                    // A failure ends the relation in the row.
                    keepTally(1);
                    throw;
                }
                engine::finishRow(run(), ProcBar, rec, rowEnded);
            }
        },
        engine::tellFailure(run(), QString(), platform::PromptIcon::Critical,
                            QStringLiteral("Внимание!")));
    if (nFK == 0) {
        tally = engine::RelationTally();
        tally.realised = true;
        tally.rows = std::max(rec.recordCount(), 0);
        tally.refusal = QStringLiteral("Нет внешнего ключа в объединении ") + obj1.ObjectName()
                        + QStringLiteral(" - ") + obj2.ObjectName();
        return;
    }
    tally.broken = !ended;
    protocolLine(run(), tally.fileLine());
}
