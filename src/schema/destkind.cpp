// The one table of destination-kind captions.
#include "schema/destkind.h"

#include "schema/ciobject.h"

#include <QStringView>

namespace {

struct KindCaption {
    DestKind kind;
    // The view does not own its text; it points at a string literal, which lives as long as the
    // program.
    QStringView caption;
};

// Constant-initialised, so the captions are there before any other static.
constexpr KindCaption kCaptions[] = {
    {DestKind::BrastinDictionaries, u"Cправочники подсистемы Брастин"},  // Latin C
    {DestKind::KalvorDictionaries, u"Cправочники подсистемы Кальвор"},   // Latin C
    {DestKind::ZentraDictionaries, u"Cправочники подсистемы Зентра"},    // Latin C
    {DestKind::Staff, u"Штатное расписание (STAFF)"},
    {DestKind::FaceMap, u"Физические лица (FACE_MAP)"},
    {DestKind::Accounts, u"План счетов (ACCOUNTS)"},
    {DestKind::PayrollTables, u"Таблицы "},  // trailing blank
    {DestKind::Postings, u"Операции (проводки)"},
    {DestKind::Rest, u"Остатки по счетам (REST)"},
    {DestKind::Orders, u"Приказы Брастин"},
    {DestKind::SqlTables, u"Таблицы SQL Server"},
};

}  // namespace

DestKind destKind(const QString &objectGroup)
{
    for (const KindCaption &row : kCaptions) {
        // The comparison trims nothing and folds no case: "Таблицы " gives PayrollTables, while
        // the same word without the blank gives Unknown.
        if (objectGroup == row.caption)
            return row.kind;
    }
    return DestKind::Unknown;
}

DestKind destKind(const cIObject &object)
{
    return destKind(object.DestProperty(pcDestGroup).toString());
}

bool isDictionaryKind(DestKind kind)
{
    return kind == DestKind::BrastinDictionaries || kind == DestKind::KalvorDictionaries
           || kind == DestKind::ZentraDictionaries;
}

QString objectGroupCaption(DestKind kind)
{
    // Reads the same table the other way, so destKind() of a returned caption gives the kind back.
    // Unknown has no row, ends in an empty text and comes back as Unknown too.
    for (const KindCaption &row : kCaptions) {
        if (row.kind == kind)
            return row.caption.toString();
    }
    return QString();
}
