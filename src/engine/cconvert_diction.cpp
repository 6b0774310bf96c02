// Dictionary conversion in the modes clear-then-add (0) and add (1): one DICTION
// record per source row, its key-map row in CONVERT_TABLE and its other mapped
// values in DICTION_APP.
#include "engine/cconvert.h"

#include "engine/convertsupport.h"
#include "engine/enginestate.h"
#include "engine/fieldvalues.h"
#include "engine/keytally.h"
#include "engine/procbar.h"
#include "engine/routinesteps.h"
#include "engine/runcontext.h"
#include "platform/errortext.h"
#include "platform/variantvalue.h"
#include "schema/decl.h"

#include <QDate>
#include <functional>

using engine::protocolLine;

namespace {

const QString kFailure = QStringLiteral("Сбой при добавлении в DICTION.");
const QString kQuestionTitle = QStringLiteral("Добавление в DICTION");
const QString kBeginDate = QStringLiteral("Дата начала");
const QString kEndDate = QStringLiteral("Дата окончания");

// Logs a failure of a step of run and asks whether to go on; No ends the routine.
engine::FailureHandler failureQuestion(engine::RunContext &run)
{
    return engine::askFailure(run, kFailure, kQuestionTitle, QStringLiteral("Продолжить?"));
}

// One run of ConvertToDiction over an object's source rows.
class DictionConversion {
public:
    DictionConversion(cConvert &convert, platform::Recordset &rec, const cIObject &iObject,
                      engine::KeyTally &keys)
        : m_convert(convert), m_rec(rec), m_iObject(iObject), m_keys(keys),
          m_dictCode(iObject.DestProperty(pcDestCode).toString()),
          m_objectName(iObject.ObjectName()), m_reportFailure(failureQuestion(run())),
          m_attempt(run(), m_reportFailure)
    {
    }

    // Mode 0 clears the dictionary and its key map; mode 1 only what this
    // object added before. Both statements are committed together, or neither.
    void clearTarget()
    {
        if (m_iObject.Mode() == ObjectMode::ClearThenAdd) {
            engine::clearObject(run(),
                [&](engine::Clearing &clearing) {
                    protocolLine(run(), QStringLiteral("Очистка приемника"));
                    protocolLine(run(), engine::deletedLine(clearing.run(
                        QStringLiteral("удалении из DICTION"),
                        QStringLiteral("DELETE FROM DICTION WHERE OBJECT IN "
                                       "(SELECT LINK FROM S_OBJECTS WHERE CODE = ?)"),
                        {m_dictCode})));
                    protocolLine(run(),
                        QStringLiteral("Удаление из CONVERT_TABLE записей для этого объекта"),
                        true);
                    protocolLine(run(), engine::deletedLine(
                        clearing.run(QStringLiteral("удалении из CONVERT_TABLE"),
                                     QStringLiteral("DELETE FROM CONVERT_TABLE WHERE "
                                                    "OBJECT_CODE = ?"),
                                     {m_dictCode})));
                },
                kQuestionTitle);
        } else if (m_iObject.Mode() == ObjectMode::Add) {
            const QString itemName = m_iObject.DestProperty(pcDestName).toString();
            engine::clearObject(run(),
                [&](engine::Clearing &clearing) {
                    protocolLine(run(),
                        QStringLiteral("Удаление из DICTION записей для объекта ") + itemName,
                        true);
                    protocolLine(run(), engine::deletedLine(clearing.run(
                        QStringLiteral("удалении из DICTION"),
                        QStringLiteral("DELETE FROM DICTION WHERE LINK IN "
                                       "(SELECT LINK FROM CONVERT_TABLE WHERE I_OBJECT = ?)"),
                        {m_objectName})));
                    protocolLine(run(),
                        QStringLiteral("Удаление из CONVERT_TABLE записей для объекта ")
                            + itemName,
                        true);
                    protocolLine(run(), engine::deletedLine(clearing.run(
                        QStringLiteral("удалении из CONVERT_TABLE"),
                        QStringLiteral("DELETE FROM CONVERT_TABLE WHERE I_OBJECT = ?"),
                        {m_objectName})));
                },
                kQuestionTitle);
        }
    }

    // Columns of the recordset (from 0) and key field codes, fixed per object.
    void fixColumns()
    {
        m_attempt([&] {
            m_unique = m_iObject.Options(1);
            m_nameCol = SourcePosByRole(m_iObject, prName) - 1;
            m_codeCol = SourcePosByRole(m_iObject, prCode) - 1;
            m_firstKeyCode = PropCodeBy(m_iObject, pcSourceFPos, m_codeCol + 1);
            m_secondCol = SourcePosByRole(m_iObject, prPK) - 1;
            if (m_secondCol < 0)
                m_secondCol = SourcePosByRoleAfter(m_iObject, prPKFK, qint16(m_codeCol)) - 1;
            if (m_secondCol >= 0)
                m_secondKeyCode = PropCodeBy(m_iObject, pcSourceFPos, m_secondCol + 1);
            m_beginCol = SourcePosByCode(m_iObject, kBeginDate) - 1;
            m_endCol = SourcePosByCode(m_iObject, kEndDate) - 1;
        });
    }

    // Reads the row's keys, adds its DICTION record, its key-map row and its
    // other values; a row whose key or record failed goes no further.
    void convertRow(qint32 row)
    {
        QString key;
        QString key2;
        if (!m_attempt([&] { key = keyText(m_codeCol); }))
            return;
        if (m_secondCol > 0)
            m_attempt([&] { key2 = keyText(m_secondCol); });
        m_keys.add(row, key, key2);
        protocolLine(run(), QStringLiteral("Запись № ") + QString::number(row));
        QString newKey = key;
        qint32 link = 0;
        if (!m_attempt([&] { link = addRecord(key, newKey); }))
            return;
        engine::noteRowWrite(run());
        engine::witnessWork(run(),
                            {QStringLiteral("SELECT count(*) FROM DICTION WHERE LINK = ?"), {link},
                             false,
                             QStringLiteral("запись DICTION с LINK = ") + QString::number(link)});
        protocolLine(run(), QStringLiteral(" * Запись в CONVERT_TABLE [") + key
                            + QStringLiteral("] --> [") + newKey + QLatin1Char(']'));
        bool withdrawn = false;
        engine::attemptStep(run(), [&] { addKeyMap(link, key, key2, newKey); },
                            keyMapFailure(row, link, withdrawn));
        if (withdrawn || engine::rowLost(run()))
            return;
        protocolLine(run(), QStringLiteral(" * Добавление в DICTION_APP:"));
        for (int c = 0; c < m_rec.fieldCount(); ++c)
            m_attempt([&] { addAttribute(link, c); });
    }

private:
    // Mode 1 finds its earlier records only through the key map, so there a
    // record and its key-map row are written together or not at all: the key
    // map's failure takes the row's record back before it is reported.
    engine::FailureHandler keyMapFailure(qint32 row, qint32 link, bool &withdrawn)
    {
        if (m_iObject.Mode() != ObjectMode::Add)
            return m_reportFailure;
        return [this, row, link, &withdrawn](const std::exception &error) {
            // A row the server ended is reported as such already.
            if (engine::rowLost(run())) {
                m_reportFailure(error);
                return;
            }
            if (!engine::abandonRow(run()))
                withdrawRecord(link);
            withdrawn = true;
            const QString text = platform::errorText(error) + QStringLiteral(" (запись № ")
                                 + QString::number(row)
                                 + QStringLiteral(" не сохранена: без строки CONVERT_TABLE "
                                                  "запись DICTION отменена)");
            m_reportFailure(platform::AppError(platform::Error::Provider,
                                             QStringLiteral("CONVERT_TABLE"), text));
            engine::muteLostRow(run());
        };
    }

    // Outside row transactions: the record is deleted again.
    void withdrawRecord(qint32 link)
    {
        m_convert.strConvSQL = QStringLiteral("DELETE FROM DICTION WHERE LINK = ?");
        engine::destination().execute(m_convert.strConvSQL, {link});
        run().counting.rowWrote = false;
    }

    QString keyText(int column) const
    {
        return engine::blanksTrimmed(engine::columnText(m_rec, column));
    }

    // The source column a failure concerns, named in its text.
    QString columnName(int c) const
    {
        return c >= 0 && c < m_rec.fieldCount() ? m_rec.fieldName(c) : QString();
    }

    // A key unique within the dictionary, when the object asks for one.
    QString uniqueKey(const QString &key)
    {
        protocolLine(run(), QStringLiteral(" * Проверка ключа - ") + key);
        const auto &getCode = state::engine().cmdGetCode;
        if (!getCode)
            throw platform::AppError(platform::Error::ItemNotFound,
                                     QStringLiteral("ADODB.Command"),
                                     QStringLiteral("Command os_GetCode is not prepared."));
        platform::Command &cmd = engine::onDestination(*getCode);
        cmd.setValue(QStringLiteral("CODE"), key);
        cmd.setValue(QStringLiteral("OBJECTCODE"), m_dictCode);
        cmd.execute();
        const QString newKey = engine::valueText(cmd.value(QStringLiteral("NewCode")));
        protocolLine(run(), QStringLiteral(" новое значение ключа: ") + newKey);
        return newKey;
    }

    // The DICTION record of the row; its LINK.
    qint32 addRecord(const QString &key, QString &newKey)
    {
        if (m_unique)
            newKey = uniqueKey(key);
        QString name;
        if (m_nameCol >= 0)
            name = keyText(m_nameCol);
        protocolLine(run(), QStringLiteral(" * Добавление в DICTION [") + newKey
                            + QStringLiteral("], [") + name + QLatin1Char(']'));
        platform::Command &cmd = engine::onDestination(m_convert.cmdInsertToDiction());
        cmd.setValue(QStringLiteral("NAME"), name, columnName(m_nameCol));
        cmd.setValue(QStringLiteral("OBJECT"), m_dictCode);
        cmd.setValue(QStringLiteral("CODE"), newKey, m_unique ? QString() : columnName(m_codeCol));
        cmd.setValue(QStringLiteral("BEGINDATE"),
                     m_beginCol >= 0 ? engine::columnValue(m_rec, m_beginCol)
                                     : QVariant(QDate(1753, 1, 1)),
                     columnName(m_beginCol));
        cmd.setValue(QStringLiteral("ENDDATE"),
                     m_endCol >= 0 ? engine::columnValue(m_rec, m_endCol)
                                   : QVariant(QDate(9999, 12, 31)),
                     columnName(m_endCol));
        cmd.execute();
        const qint32 link = cmd.newRecordLink(QStringLiteral("LINK"));
        protocolLine(run(), QStringLiteral(" OK! "));
        return link;
    }

    void addKeyMap(qint32 link, const QString &key, const QString &key2, const QString &newKey)
    {
        platform::Command &cmd = engine::onDestination(m_convert.cmdInsertCollation());
        cmd.setValue(QStringLiteral("LINK"), link);
        cmd.setValue(QStringLiteral("OBJECT"), m_dictCode);
        cmd.setValue(QStringLiteral("FIELDCODE1"), m_firstKeyCode);
        cmd.setValue(QStringLiteral("FIELDNEWVALUE"), newKey);
        cmd.setValue(QStringLiteral("FIELDORIGVALUE1"), key, columnName(m_codeCol));
        cmd.setValue(QStringLiteral("FIELDCODE2"), m_secondKeyCode);
        cmd.setValue(QStringLiteral("FIELDORIGVALUE2"), key2,
                     m_secondCol > 0 ? columnName(m_secondCol) : QString());
        cmd.setValue(QStringLiteral("I_OBJECT"), m_objectName);
        cmd.execute();
        protocolLine(run(), QStringLiteral(" OK! "));
    }

    // Column c into DICTION_APP, unless it is a key, the name, a reference, a
    // date of the range, or empty.
    void addAttribute(qint32 link, int c)
    {
        const qint16 pos = qint16(c + 1);
        if (IsKeyField(m_iObject, pos) || c == m_nameCol || IsFKField(m_iObject, pos)
            || IsDateRangeField(m_iObject, pos))
            return;
        const QString v = FieldText(engine::columnField(m_rec, c));
        if (v.isEmpty())
            return;
        protocolLine(run(), QStringLiteral(" *      ") + QString::number(link)
                                + QStringLiteral(" - ") + v);
        platform::Command &cmd = engine::onDestination(m_convert.cmdInsertToDictionApp());
        cmd.setValue(QStringLiteral("LINK_UP"), link);
        cmd.setValue(QStringLiteral("OBJECT"), PropCodeBy(m_iObject, pcSourceFPos, pos));
        cmd.setValue(QStringLiteral("VALUE"), v, columnName(c));
        cmd.execute();
        protocolLine(run(), QStringLiteral(" OK! "));
    }

    // The run handed to the routine.
    engine::RunContext &run() const { return m_convert.run(); }

    cConvert &m_convert;
    platform::Recordset &m_rec;
    const cIObject &m_iObject;
    engine::KeyTally &m_keys;
    const QString m_dictCode;
    const QString m_objectName;
    int m_nameCol = -1;
    int m_codeCol = -1;
    int m_secondCol = -1;
    int m_beginCol = -1;
    int m_endCol = -1;
    QString m_firstKeyCode;
    QString m_secondKeyCode;
    bool m_unique = false;
    // Logs a failure and asks whether to go on; No ends the routine.
    const engine::FailureHandler m_reportFailure;
    // Runs one step; true when it succeeded, false when it failed and the
    // operator chose to go on.
    const engine::StepTrap m_attempt;
};

}  // namespace

void cConvert::ConvertToDiction(platform::Recordset &rec, const cIObject &iObject,
                                ProcBar &ProcBar)
{
    // A failure outside the row steps (reading the recordset itself) is
    // reported like theirs, and the object ends.
    const RunForCall handed(*this);
    engine::KeyTally keys(rec.recordCount());
    try {
        engine::attemptStep(run(),
            [&] {
                engine::StartProcBar(ProcBar, rec);
                DictionConversion conversion(*this, rec, iObject, keys);
                conversion.clearTarget();
                conversion.fixColumns();
                protocolLine(run(), QStringLiteral("Добавление записей в приемник"));
                for (qint32 row = 1; !rec.eof(); ++row) {
                    conversion.convertRow(row);
                    engine::finishRow(run(), ProcBar, rec);
                }
                protocolLine(run(), QStringLiteral(" OK! "));
            },
            failureQuestion(run()));
    } catch (const engine::RoutineEnded &) {
        // The operator chose to stop this object.
    }
    // Blank and repeated keys make later look-ups pick an arbitrary record.
    if (const QString line = keys.line(); !line.isEmpty())
        protocolLine(run(), line);
}
