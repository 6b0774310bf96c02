// Personnel orders: every source row asks os_MakeDoc for its order header and,
// when it gets one, adds one row to the order item table named by the object's
// item code: the header's LINK, LINKs found through the diagram relations (the
// employee, added when the order takes on a new person), the staff-schedule
// cell, the new-person flag and the other values as read.
#include "engine/cconvert.h"

#include "engine/convertsupport.h"
#include "engine/enginestate.h"
#include "engine/fieldvalues.h"
#include "engine/linklookups.h"
#include "engine/procbar.h"
#include "engine/routinesteps.h"
#include "engine/runcontext.h"
#include "platform/odbcconnection.h"
#include "platform/prompt.h"
#include "platform/tableappender.h"
#include "platform/variantvalue.h"
#include "schema/decl.h"
#include "schema/objectmode.h"
#include "schema/objects.h"

#include <QDate>
#include <QDateTime>
#include <functional>

using engine::protocolLine;

namespace {

const QString kOrderFailure = QStringLiteral("!!!Ошибка: ");
const QString kRoutine = QStringLiteral("ConvertToDoc");

// A step of a row of run; a failure is logged and the routine goes on. True
// when the step succeeded.
bool orderStep(engine::RunContext &run, const std::function<void()> &step)
{
    return engine::attemptStep(run, step, engine::logFailure(run, kOrderFailure));
}

qint32 orderTypeOf(const QString &table)
{
    if (table == QLatin1String("ITEM_MOVE"))
        return 1;
    if (table == QLatin1String("ITEM_DIS_FACE"))
        return 3;
    if (table == QLatin1String("ITEM_VACATION"))
        return 4;
    if (table == QLatin1String("ITEM_TRAVEL"))
        return 5;
    return 0;
}

// A value converted to a date: dates as they are, text as dd.MM.yyyy or ISO.
QDateTime toDateValue(const QVariant &value)
{
    if (platform::isNullValue(value))
        throw platform::AppError(platform::Error::InvalidUseOfNull);
    if (const std::optional<QDateTime> moment = platform::readDateTime(value))
        return *moment;
    throw platform::AppError(platform::Error::TypeMismatch);
}

// A text cut at "|": the part before the separator that follows position from;
// no separator is a failure.
QString partBefore(const QString &text, qsizetype from, qsizetype &separator)
{
    separator = from < 0 ? -1 : text.indexOf(QLatin1Char('|'), from);
    if (separator < 0)
        throw platform::AppError(platform::Error::InvalidArgument, kRoutine,
                                 QStringLiteral("Нет разделителя \"|\" в строке \"%1\"")
                                     .arg(text));
    return text.mid(from, separator - from);
}

// The column mapped to the destination code; a code that no mapping carries is a failure.
QVariant mappedValue(const platform::Recordset &rec, const cIObject &iObject, const QString &code)
{
    return engine::columnValue(rec, engine::mappedColumn(iObject, code, kRoutine));
}

// The mapped column's value as text; a failure names the column.
QString mappedText(const platform::Recordset &rec, const cIObject &iObject, const QString &code)
{
    return engine::columnText(rec, engine::mappedColumn(iObject, code, kRoutine));
}

// The protocol line of the object's mode (the dispatch refuses the update mode).
void announceMode(engine::RunContext &run, ObjectMode mode)
{
    // The update mode is refused before the routine is called.
    if (mode == ObjectMode::Update)
        return;
    if (const ObjectModeCaptions *captions = objectModeCaptions(mode))
        protocolLine(run, captions->heading.toString(), true);
}

// Clears the target: the orders of the item table lose ACTIVE, and the order
// headers of its type go; both together, or neither.
void clearOrders(engine::RunContext &run, const QString &table, qint32 tableType)
{
    engine::clearObject(run, [&](engine::Clearing &clearing) {
        protocolLine(run, QStringLiteral("Сброс признака ACTIVE для приказов ") + table);
        platform::Connection &cnn = engine::destination();
        const QString quoted = platform::dialectOf(&cnn).quoteIdentifier(table);
        // Once committed, no order of the table that the update saw is active;
        // orders another session adds meanwhile have greater LINKs.
        const QString what = QStringLiteral("сбросе признака ACTIVE в ") + table;
        const QVariant lastLink = clearing.lastLink(what, quoted);
        const int count = clearing.run(what, QStringLiteral("UPDATE ") + quoted
                                           + QStringLiteral(" SET ACTIVE = 0"));
        if (!platform::isNullValue(lastLink))
            engine::witnessWork(run, {QStringLiteral("SELECT count(*) FROM ") + quoted
                                          + QStringLiteral(" WHERE (ACTIVE <> 0 OR ACTIVE IS "
                                                           "NULL) AND LINK <= ?"),
                                      {lastLink}, true,
                                      QStringLiteral("признак ACTIVE в ") + table});
        protocolLine(run, QStringLiteral(" OK! (") + QString::number(count)
                          + QStringLiteral(" зап. обновлено)"));
        protocolLine(run, QStringLiteral("Очистка ORDERS для приказов ") + table);
        // Headers of an unknown item table have no type of their own: type 0
        // would name the headers of other tables, so none are deleted.
        if (tableType == 0) {
            protocolLine(run, QStringLiteral(" Таблица ") + table
                              + QStringLiteral(" не относится к известным таблицам приказов: "
                                          "заголовки ORDERS не удалены"));
            return;
        }
        protocolLine(run, engine::deletedLine(
            clearing.run(QStringLiteral("удалении из ORDERS"),
                         QStringLiteral("DELETE FROM ORDERS WHERE TYPE = ")
                             + QString::number(tableType))));
    });
}

// What a source row says of its order and its employee. A value a failed step
// did not produce stays empty; complete is false after any failure.
struct OrderHeader {
    QString tabNum, surname, name, patronymic;
    QString number, comment;
    QDateTime date, imDate;
    qint16 orderType = 0;
    bool complete = true;
};

// Reads the employee ("tab. number|surname|name|patronymic") of the row.
void readEmployee(engine::RunContext &run, const platform::Recordset &rec,
                  const cIObject &iObject, OrderHeader &header)
{
    protocolLine(run, QStringLiteral("Определение информации о сотруднике:"));
    QString employee;
    header.complete &= orderStep(run, [&] {
        employee = mappedText(rec, iObject, QStringLiteral("EMPL_LINK"));
    });
    protocolLine(run, QStringLiteral("Исходная строка: ") + employee);
    qsizetype sep1 = -1, sep2 = -1, sep3 = -1;
    header.complete &= orderStep(run, [&] { header.tabNum = partBefore(employee, 0, sep1); });
    header.complete &= orderStep(
        run, [&] { header.surname = partBefore(employee, sep1 < 0 ? -1 : sep1 + 1, sep2); });
    header.complete &= orderStep(
        run, [&] { header.name = partBefore(employee, sep2 < 0 ? -1 : sep2 + 1, sep3); });
    header.complete &= orderStep(run, [&] {
        if (sep3 < 0)
            partBefore(employee, -1, sep3);
        header.patronymic = engine::trailingBlanksTrimmed(employee.mid(sep3 + 1));
    });
    protocolLine(run, QStringLiteral("Таб. номер: ") + header.tabNum);
    protocolLine(run, QStringLiteral("FM: ") + header.surname);
    protocolLine(run, QStringLiteral("IM: ") + header.name);
    protocolLine(run, QStringLiteral("OT: ") + header.patronymic);
}

// Reads the order's number, dates, type and comment of the row.
void readOrder(engine::RunContext &run, const platform::Recordset &rec, const cIObject &iObject,
               OrderHeader &header)
{
    bool orderTypeRead = false;
    header.complete &= orderStep(run, [&] {
        header.number = mappedText(rec, iObject, QStringLiteral("NUMBER"));
    });
    header.complete &= orderStep(run, [&] {
        header.date = toDateValue(mappedValue(rec, iObject, QStringLiteral("DATE")));
    });
    header.complete &= orderStep(run, [&] {
        header.orderType =
            platform::toInt16(mappedValue(rec, iObject, QStringLiteral("ORDER_TYPE")));
        orderTypeRead = true;
    });
    if (orderTypeRead && header.orderType == 1)
        header.complete &= orderStep(run, [&] {
            header.imDate = toDateValue(mappedValue(rec, iObject, QStringLiteral("DATE_BEGIN")));
        });
    else
        header.imDate = QDateTime(QDate(1900, 1, 1), QTime(0, 0));
    header.complete &= orderStep(run, [&] {
        header.comment = mappedText(rec, iObject, QStringLiteral("COMMENT"));
    });
    protocolLine(run, QStringLiteral("Обработка приказа №") + header.number + QStringLiteral(" от ")
                      + (header.date.isValid()
                        ? header.date.date().toString(QStringLiteral("dd.MM.yyyy"))
                        : QString()));
}

// The row's item, written into the order item table under the header made for it.
class OrderItem {
public:
    OrderItem(cConvert &convert, platform::TableAppender &items, const platform::Recordset &rec,
              const cIObject &iObject, const OrderHeader &header)
        : m_convert(convert), m_items(items), m_rec(rec), m_iObject(iObject), m_header(header)
    {
    }

    // Adds the item row; any failure while it is pending cancels the whole row.
    void write(qint32 headerLink, qint16 resultType)
    {
        m_headerLink = headerLink;
        m_resultType = resultType;
        // Through the engine's step: a transaction the server ended is reported as such.
        orderStep(run(), [&] {
            try {
                m_items.addNew();
                for (int p = 5; p <= m_rec.fieldCount(); ++p)
                    setField(p);
                m_items.update();
            } catch (...) {
                m_items.cancelUpdate();
                throw;
            }
        });
    }

private:
    void setField(int p)
    {
        const QString code = engine::blanksTrimmed(PropCodeBy(m_iObject, pcSourceFPos, p));
        if (IsFKField(m_iObject, qint16(p))) {
            setReference(p, code);
        } else if (code == QLatin1String("NEW_FACE")) {
            m_items.setField(code, qint16(m_resultType == 1 ? 1 : 0));
        } else if (code == QLatin1String("ORDER_LINK")) {
            m_items.setField(code, m_headerLink);
        } else if (code == QLatin1String("STAFF_LINK")) {
            setStaffLink(code);
        } else {
            const QVariant value = m_rec.value(p - 1);
            protocolLine(run(), QStringLiteral(" * Добавление в [") + code
                                + QStringLiteral("] значение [") + engine::shownText(value)
                                + QStringLiteral("]"));
            m_items.setField(code, value, m_rec.fieldName(p - 1));
        }
    }

    // Resolves a reference through the diagram relation of the field; an
    // employee the order takes on is added when none is found.
    void setReference(int p, const QString &code)
    {
        const QString value = code == QLatin1String("EMPL_LINK")
            ? m_header.tabNum
            : engine::blanksTrimmed(engine::shownText(m_rec.value(p - 1)));
        const qint16 k = PropIndexBySourcePos(m_iObject, qint16(p));
        qint16 keyNumber = 0;
        const qint16 related = GetRelatedObject(m_iObject, k, keyNumber);
        if (related < 1)
            throw platform::AppError(platform::Error::ObjectNotSet, kRoutine,
                                     QStringLiteral("Нет связи на схеме для поля ") + code);
        const cIObject &referenced = state::schema().object(related);
        protocolLine(run(), QStringLiteral(" * Поиск ссылки для [") + code + QStringLiteral("] = '")
                            + value + QStringLiteral("' в таблице '")
                            + referenced.DestProperty(pcDestCode).toString() + QStringLiteral("'"));
        qint32 link = engine::referencedLink(m_convert, referenced, value, keyNumber, QString());
        if (link != 0)
            engine::noteReferenceFound(run());
        if (code == QLatin1String("EMPL_LINK") && link == 0 && m_resultType == 1)
            link = addEmployee();
        if (link != 0) {
            protocolLine(run(), QStringLiteral(" Ссылка получена - ") + QString::number(link));
            m_items.setField(code, link);
        } else {
            protocolLine(run(), QStringLiteral(" !!! Не найдено"));
            if (!value.isEmpty())
                engine::noteReferenceNotFound(run());
        }
    }

    qint32 addEmployee()
    {
        platform::Command &cmd = engine::onDestination(m_convert.cmdAddEmpl());
        cmd.setValue(QStringLiteral("TAB_NUM"), m_header.tabNum);
        cmd.setValue(QStringLiteral("FM"), m_header.surname);
        cmd.setValue(QStringLiteral("IM"), m_header.name);
        cmd.setValue(QStringLiteral("OT"), m_header.patronymic);
        cmd.execute();
        return cmd.newRecordLink(QStringLiteral("LINK_EMPL"));
    }

    // The staff-schedule cell of "post|subdivision|salary".
    void setStaffLink(const QString &code)
    {
        protocolLine(run(), QStringLiteral(" * Определение ссылки на ячейку штатного расписания"));
        const QString cell = mappedText(m_rec, m_iObject, QStringLiteral("STAFF_LINK"));
        qsizetype s1 = -1, s2 = -1;
        const qint16 post = platform::toInt16(partBefore(cell, 0, s1));
        const qint16 subdiv = platform::toInt16(partBefore(cell, s1 + 1, s2));
        // The salary travels as its decimal text, so no digit is lost to a binary fraction.
        const QString salary = cell.mid(s2 + 1).trimmed();
        bool isNumber = false;
        salary.toDouble(&isNumber);
        if (!isNumber)
            throw platform::AppError(platform::Error::TypeMismatch);
        protocolLine(run(), QStringLiteral(" Код должности: ") + QString::number(post));
        protocolLine(run(), QStringLiteral(" Код отдела: ") + QString::number(subdiv));
        platform::Command &cmd = engine::onDestination(m_convert.cmdGetStaffLink());
        cmd.setValue(QStringLiteral("SUBDIV"), QString::number(subdiv));
        cmd.setValue(QStringLiteral("POST"), QString::number(post));
        cmd.setValue(QStringLiteral("OKLAD"), salary);
        cmd.setValue(QStringLiteral("DATE_BEGIN"),
                     mappedValue(m_rec, m_iObject, QStringLiteral("DATE_BEGIN")));
        cmd.execute();
        const qint32 link = platform::toInt32(cmd.value(QStringLiteral("STAFF_LINK")));
        if (link < 1) {
            protocolLine(run(), QStringLiteral(" !!! Ссылка не найдена"));
            return;
        }
        m_items.setField(code, link);
        // "ОК" in Cyrillic letters here.
        protocolLine(run(), QStringLiteral(" \u041E\u041A! Ссылка найдена. [")
                                + QString::number(link) + QStringLiteral("]"));
    }

    // The run handed to the routine.
    engine::RunContext &run() const { return m_convert.run(); }

    cConvert &m_convert;
    platform::TableAppender &m_items;
    const platform::Recordset &m_rec;
    const cIObject &m_iObject;
    const OrderHeader &m_header;
    qint32 m_headerLink = 0;
    qint16 m_resultType = 0;
};

// Asks os_MakeDoc for the order header of a complete row: its LINK (0 when
// none) and in resultType what the server made of it.
qint32 makeHeader(cConvert &convert, engine::RunContext &run, const QString &table,
                  const OrderHeader &header,
                  qint16 &resultType)
{
    qint32 headerLink = 0;
    orderStep(run, [&] {
        platform::Command &cmd = engine::onDestination(convert.cmdMakeDoc());
        cmd.setValue(QStringLiteral("TABLE_NAME"), table);
        cmd.setValue(QStringLiteral("TYPE"), header.orderType);
        cmd.setValue(QStringLiteral("NUMBER"), engine::trailingBlanksTrimmed(header.number));
        cmd.setValue(QStringLiteral("DATE"), header.date);
        cmd.setValue(QStringLiteral("TAB_NUM"), header.tabNum);
        cmd.setValue(QStringLiteral("IM_DATE"), header.imDate);
        cmd.setValue(QStringLiteral("COMMENT"), header.comment);
        cmd.execute();
        const qint32 link = cmd.newRecordLink(QStringLiteral("LINK"));
        resultType = platform::toInt16(cmd.value(QStringLiteral("RES_TYPE")));
        headerLink = link;
    });
    return headerLink;
}

}  // namespace

void cConvert::ConvertToDoc(platform::Recordset &rec, const cIObject &iObject, ProcBar &ProcBar)
{
    const RunForCall handed(*this);
    engine::StartProcBar(ProcBar, rec);
    announceMode(run(), iObject.Mode());
    const QString table = iObject.DestProperty(pcDestCode).toString();
    if (iObject.Mode() == ObjectMode::ClearThenAdd)
        clearOrders(run(), table, orderTypeOf(table));

    platform::TableAppender items;
    orderStep(run(), [&] { items.open(state::connections().cnnDest, table); });

    for (qint32 row = 1; !rec.eof(); ++row) {
        protocolLine(run(), QString(30, QLatin1Char('-')));
        protocolLine(run(), QStringLiteral("Запись № ") + QString::number(row));
        OrderHeader header;
        readEmployee(run(), rec, iObject, header);
        readOrder(run(), rec, iObject, header);
        qint16 resultType = 0;
        const qint32 headerLink =
            header.complete ? makeHeader(*this, run(), table, header, resultType) : 0;
        if (headerLink > 0) {
            engine::noteRowWrite(run());
            // The header may be one found, not made: it is named, not read back.
            engine::witnessWork(run(), {QString(), {}, false,
                                        QStringLiteral("приказ ORDERS с LINK = ")
                                            + QString::number(headerLink)});
            protocolLine(run(), QStringLiteral("Заголовок приказа создан"));
            OrderItem(*this, items, rec, iObject, header).write(headerLink, resultType);
        } else {
            protocolLine(run(), QStringLiteral("!!!Сбой при обработке"));
        }
        engine::finishRow(run(), ProcBar, rec);
    }
    protocolLine(run(), QStringLiteral(" OK! "));
    items.close();
}
