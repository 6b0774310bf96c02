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
#include "platform/errortext.h"
#include "platform/odbcconnection.h"
#include "platform/prompt.h"
#include "platform/tableappender.h"
#include "platform/variantvalue.h"
#include "schema/decl.h"
#include "schema/objects.h"

#include <QDate>
#include <QDateTime>

using engine::protocolLine;

namespace {

const QString kOrderFailure = QStringLiteral("!!!Ошибка: ");

void logFailure(const std::exception &error)
{
    protocolLine(kOrderFailure + platform::errorText(error));
}

// Runs one step of a row; a failure is logged and the routine goes on.
template <typename Step>
bool orderStep(Step &&step)
{
    try {
        step();
        return true;
    } catch (const std::exception &error) {
        engine::passLostConnection(error);
        logFailure(error);
        return false;
    }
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

QString rightTrimmed(const QString &text)
{
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1) == QLatin1Char(' '))
        --end;
    return text.left(end);
}

// A value converted to a date: dates as they are, text as dd.MM.yyyy or ISO.
QDateTime toDateValue(const QVariant &value)
{
    if (platform::isNullValue(value))
        throw platform::AppError(platform::Error::InvalidUseOfNull);
    switch (value.metaType().id()) {
    case QMetaType::QDate:
        return QDateTime(value.toDate(), QTime(0, 0));
    case QMetaType::QDateTime:
        return value.toDateTime();
    case QMetaType::QString: {
        const QString text = value.toString().trimmed();
        for (const char *format : {"dd.MM.yyyy", "d.M.yyyy", "dd.MM.yyyy hh:mm:ss", "yyyy-MM-dd",
                                   "yyyy-MM-dd hh:mm:ss", "yyyy-MM-ddThh:mm:ss"}) {
            const QDateTime moment = QDateTime::fromString(text, QLatin1String(format));
            if (moment.isValid())
                return moment;
        }
        break;
    }
    default:
        break;
    }
    throw platform::AppError(platform::Error::TypeMismatch);
}

// A text cut at "|": the part before the separator that follows position from;
// no separator is a failure.
QString partBefore(const QString &text, qsizetype from, qsizetype &separator)
{
    separator = from < 0 ? -1 : text.indexOf(QLatin1Char('|'), from);
    if (separator < 0)
        throw platform::AppError(platform::Error::InvalidArgument, QStringLiteral("ConvertToDoc"),
                                 QStringLiteral("Нет разделителя \"|\" в строке \"%1\"")
                                     .arg(text));
    return text.mid(from, separator - from);
}

// The column mapped to the destination code; a code that no mapping carries is a failure.
QVariant mappedValue(const platform::Recordset &rec, const cIObject &iObject, const QString &code)
{
    const qint16 pos = SourcePosByCode(iObject, code);
    if (pos < 1)
        throw platform::AppError(platform::Error::Subscript, QStringLiteral("ConvertToDoc"),
                                 QStringLiteral("Нет поля источника для поля ") + code);
    return engine::columnValue(rec, pos - 1);
}

// The mapped column's value as text; a failure names the column.
QString mappedText(const platform::Recordset &rec, const cIObject &iObject, const QString &code)
{
    const qint16 pos = SourcePosByCode(iObject, code);
    if (pos < 1)
        mappedValue(rec, iObject, code);
    return engine::columnText(rec, pos - 1);
}

}  // namespace

void cConvert::ConvertToDoc(platform::Recordset &rec, const cIObject &iObject, ProcBar &ProcBar)
{
    engine::StartProcBar(ProcBar, rec);
    switch (iObject.CMode()) {
    case 0:
        protocolLine(QStringLiteral("Добавление данных  с предварительной очисткой"), true);
        break;
    case 1:
        protocolLine(QStringLiteral("Добавление данных "), true);
        break;
    case 2:
        platform::MsgBox(QStringLiteral("Режим обновления для приказов не поддерживается"));
        return;
    default:
        break;
    }

    const QString table = iObject.DestProperty(pcDestCode).toString();
    const qint32 tableType = orderTypeOf(table);

    if (iObject.CMode() == 0) {
        protocolLine(QStringLiteral("Сброс признака ACTIVE для приказов ") + table);
        orderStep([&] {
            platform::Connection &cnn = engine::destination();
            strConvSQL = QStringLiteral("UPDATE ") + platform::dialectOf(&cnn).quoteIdentifier(table)
                + QStringLiteral(" SET ACTIVE = 0");
            const int count = cnn.execute(strConvSQL);
            protocolLine(QStringLiteral(" OK! (") + QString::number(count)
                         + QStringLiteral(" зап. обновлено)"));
        });
        protocolLine(QStringLiteral("Очистка ORDERS для приказов ") + table);
        // Headers of an unknown item table have no type of their own: type 0
        // would name the headers of other tables, so none are deleted.
        if (tableType == 0) {
            protocolLine(QStringLiteral(" Таблица ") + table
                         + QStringLiteral(" не относится к известным таблицам приказов: "
                                          "заголовки ORDERS не удалены"));
        } else {
            orderStep([&] {
                platform::Connection &cnn = engine::destination();
                strConvSQL = QStringLiteral("DELETE FROM ORDERS WHERE TYPE = ")
                    + QString::number(tableType);
                const int count = cnn.execute(strConvSQL);
                protocolLine(QStringLiteral(" OK! (") + QString::number(count)
                             + QStringLiteral(" зап. удалено)"));
            });
        }
    }

    platform::TableAppender items;
    orderStep([&] { items.open(state::connections().cnnDest, table); });

    qint32 row = 1;
    while (!rec.eof()) {
        protocolLine(QString(30, QLatin1Char('-')));
        protocolLine(QStringLiteral("Запись № ") + QString::number(row));
        protocolLine(QStringLiteral("Определение информации о сотруднике:"));

        // Everything below belongs to this row; a value a failed step did not
        // produce stays empty, and without a complete header no order is asked for.
        bool headerComplete = true;
        QString employee;
        headerComplete &= orderStep([&] {
            employee = mappedText(rec, iObject, QStringLiteral("EMPL_LINK"));
        });
        protocolLine(QStringLiteral("Исходная строка: ") + employee);
        QString tabNum, surname, name, patronymic;
        qsizetype sep1 = -1, sep2 = -1, sep3 = -1;
        headerComplete &= orderStep([&] { tabNum = partBefore(employee, 0, sep1); });
        headerComplete &= orderStep([&] { surname = partBefore(employee, sep1 < 0 ? -1 : sep1 + 1, sep2); });
        headerComplete &= orderStep([&] { name = partBefore(employee, sep2 < 0 ? -1 : sep2 + 1, sep3); });
        headerComplete &= orderStep([&] {
            if (sep3 < 0)
                partBefore(employee, -1, sep3);
            patronymic = rightTrimmed(employee.mid(sep3 + 1));
        });
        protocolLine(QStringLiteral("Таб. номер: ") + tabNum);
        protocolLine(QStringLiteral("FM: ") + surname);
        protocolLine(QStringLiteral("IM: ") + name);
        protocolLine(QStringLiteral("OT: ") + patronymic);

        QString number, comment;
        QDateTime date, imDate;
        qint16 orderType = 0;
        bool orderTypeRead = false;
        headerComplete &= orderStep([&] {
            number = mappedText(rec, iObject, QStringLiteral("NUMBER"));
        });
        headerComplete &= orderStep([&] {
            date = toDateValue(mappedValue(rec, iObject, QStringLiteral("DATE")));
        });
        headerComplete &= orderStep([&] {
            orderType = platform::toInt16(mappedValue(rec, iObject, QStringLiteral("ORDER_TYPE")));
            orderTypeRead = true;
        });
        if (orderTypeRead && orderType == 1)
            headerComplete &= orderStep([&] {
                imDate = toDateValue(mappedValue(rec, iObject, QStringLiteral("DATE_BEGIN")));
            });
        else
            imDate = QDateTime(QDate(1900, 1, 1), QTime(0, 0));
        headerComplete &= orderStep([&] {
            comment = mappedText(rec, iObject, QStringLiteral("COMMENT"));
        });

        protocolLine(QStringLiteral("Обработка приказа №") + number + QStringLiteral(" от ")
                     + (date.isValid() ? date.date().toString(QStringLiteral("dd.MM.yyyy"))
                                       : QString()));

        qint32 headerLink = 0;
        qint16 resultType = 0;
        if (headerComplete)
            orderStep([&] {
                platform::Command &cmd = engine::onDestination(cmdMakeDoc());
                cmd.setValue(QStringLiteral("TABLE_NAME"), table);
                cmd.setValue(QStringLiteral("TYPE"), orderType);
                cmd.setValue(QStringLiteral("NUMBER"), rightTrimmed(number));
                cmd.setValue(QStringLiteral("DATE"), date);
                cmd.setValue(QStringLiteral("TAB_NUM"), tabNum);
                cmd.setValue(QStringLiteral("IM_DATE"), imDate);
                cmd.setValue(QStringLiteral("COMMENT"), comment);
                cmd.execute();
                const qint32 link = platform::toInt32(cmd.value(QStringLiteral("LINK")));
                resultType = platform::toInt16(cmd.value(QStringLiteral("RES_TYPE")));
                headerLink = link;
            });

        if (headerLink > 0) {
            protocolLine(QStringLiteral("Заголовок приказа создан"));
            // The item row: any failure while it is pending cancels the whole row.
            try {
                items.addNew();
                for (int p = 5; p <= rec.fieldCount(); ++p) {
                    const QString code =
                        engine::blanksTrimmed(PropCodeBy(iObject, pcSourceFPos, p));
                    if (IsFKField(iObject, qint16(p))) {
                        const QString value = code == QLatin1String("EMPL_LINK")
                            ? tabNum
                            : engine::blanksTrimmed(engine::shownText(rec.value(p - 1)));
                        const qint16 k = PropIndexBySourcePos(iObject, qint16(p));
                        qint16 keyNumber = 0;
                        const qint16 related = GetRelatedObject(iObject, k, keyNumber);
                        if (related < 1)
                            throw platform::AppError(
                                platform::Error::ObjectNotSet, QStringLiteral("ConvertToDoc"),
                                QStringLiteral("Нет связи на схеме для поля ") + code);
                        const cIObject &referenced = state::schema().object(related);
                        const QString refCode = referenced.DestProperty(pcDestCode).toString();
                        const QString refKind = referenced.DestProperty(pcDestGroup).toString();
                        protocolLine(QStringLiteral(" * Поиск ссылки для [") + code
                                     + QStringLiteral("] = '") + value
                                     + QStringLiteral("' в таблице '") + refCode
                                     + QStringLiteral("'"));
                        qint32 link = 0;
                        if (refKind == ObjectGroup::SqlTables)
                            link = GetLinkFromSQLTable(value, refCode, keyNumber, QString());
                        else if (refKind == ObjectGroup::Brastin || refKind == ObjectGroup::Kalvor
                                 || refKind == ObjectGroup::Zentra)
                            link = GetFromDICTION(value, refCode, GetPKNameExt(refCode, keyNumber));
                        if (code == QLatin1String("EMPL_LINK") && link == 0 && resultType == 1) {
                            platform::Command &cmd = engine::onDestination(cmdAddEmpl());
                            cmd.setValue(QStringLiteral("TAB_NUM"), tabNum);
                            cmd.setValue(QStringLiteral("FM"), surname);
                            cmd.setValue(QStringLiteral("IM"), name);
                            cmd.setValue(QStringLiteral("OT"), patronymic);
                            cmd.execute();
                            link = platform::toInt32(cmd.value(QStringLiteral("LINK_EMPL")));
                        }
                        if (link != 0) {
                            protocolLine(QStringLiteral(" Ссылка получена - ")
                                         + QString::number(link));
                            items.setField(code, link);
                        } else {
                            protocolLine(QStringLiteral(" !!! Не найдено"));
                        }
                    } else if (code == QLatin1String("NEW_FACE")) {
                        items.setField(code, qint16(resultType == 1 ? 1 : 0));
                    } else if (code == QLatin1String("ORDER_LINK")) {
                        items.setField(code, headerLink);
                    } else if (code == QLatin1String("STAFF_LINK")) {
                        protocolLine(
                            QStringLiteral(" * Определение ссылки на ячейку штатного расписания"));
                        const QString cell = mappedText(rec, iObject, QStringLiteral("STAFF_LINK"));
                        qsizetype s1 = -1, s2 = -1;
                        const qint16 post = platform::toInt16(partBefore(cell, 0, s1));
                        const qint16 subdiv = platform::toInt16(partBefore(cell, s1 + 1, s2));
                        // The salary travels as its decimal text, so no digit is lost
                        // to a binary fraction.
                        const QString salary = cell.mid(s2 + 1).trimmed();
                        bool isNumber = false;
                        salary.toDouble(&isNumber);
                        if (!isNumber)
                            throw platform::AppError(platform::Error::TypeMismatch);
                        protocolLine(QStringLiteral(" Код должности: ") + QString::number(post));
                        protocolLine(QStringLiteral(" Код отдела: ") + QString::number(subdiv));
                        platform::Command &cmd = engine::onDestination(cmdGetStaffLink());
                        cmd.setValue(QStringLiteral("SUBDIV"), QString::number(subdiv));
                        cmd.setValue(QStringLiteral("POST"), QString::number(post));
                        cmd.setValue(QStringLiteral("OKLAD"), salary);
                        cmd.setValue(QStringLiteral("DATE_BEGIN"),
                                     mappedValue(rec, iObject, QStringLiteral("DATE_BEGIN")));
                        cmd.execute();
                        const qint32 link = platform::toInt32(cmd.value(QStringLiteral("STAFF_LINK")));
                        if (link < 1) {
                            protocolLine(QStringLiteral(" !!! Ссылка не найдена"));
                        } else {
                            items.setField(code, link);
                            // "ОК" in Cyrillic letters here.
                            protocolLine(QStringLiteral(" \u041E\u041A! Ссылка найдена. [")
                                         + QString::number(link) + QStringLiteral("]"));
                        }
                    } else {
                        const QVariant value = rec.value(p - 1);
                        protocolLine(QStringLiteral(" * Добавление в [") + code
                                     + QStringLiteral("] значение [") + engine::shownText(value)
                                     + QStringLiteral("]"));
                        items.setField(code, value);
                    }
                }
                items.update();
            } catch (const std::exception &error) {
                engine::passLostConnection(error);
                items.cancelUpdate();
                logFailure(error);
            }
        } else {
            protocolLine(QStringLiteral("!!!Сбой при обработке"));
        }

        ProcBar.setValue(ProcBar.value() + 1);
        ++row;
        rec.moveNext();
        engine::letEventsRun();
    }
    protocolLine(QStringLiteral(" OK! "));
    items.close();
}
