// The destination kind of a conversion object: its OBJECT_GROUP caption
// (DestProperty pcDestGroup) read once into an enum. Captions compare as
// exact, case-sensitive text; the three dictionary captions begin with a
// Latin "C" and the payroll tables' caption ends in a blank. Everything that
// chooses by kind asks destKind() instead of comparing the text.
#pragma once

#include <QString>

class cIObject;

enum class DestKind {
    BrastinDictionaries,  // dictionaries of the three subsystems
    KalvorDictionaries,
    ZentraDictionaries,
    Staff,          // staff schedule
    FaceMap,        // individuals
    Accounts,       // chart of accounts
    PayrollTables,  // payroll tables
    Postings,       // operations (postings)
    Rest,           // account balances
    Orders,         // personnel orders
    SqlTables,      // any destination table
    Unknown,        // any other text, the empty one included
};

// The kind whose caption is exactly objectGroup; Unknown when none is.
DestKind destKind(const QString &objectGroup);
// The kind of the object's destination item (its OBJECT_GROUP).
DestKind destKind(const cIObject &object);

// The dictionaries of the three subsystems.
bool isDictionaryKind(DestKind kind);

// The caption of a kind, as shown in lists and stored in schema files; empty
// for Unknown.
QString objectGroupCaption(DestKind kind);

// The captions by name, for the lists and files that show or write them.
namespace ObjectGroup {
inline const QString Brastin = objectGroupCaption(DestKind::BrastinDictionaries);
inline const QString Kalvor = objectGroupCaption(DestKind::KalvorDictionaries);
inline const QString Zentra = objectGroupCaption(DestKind::ZentraDictionaries);
inline const QString Staff = objectGroupCaption(DestKind::Staff);
inline const QString FaceMap = objectGroupCaption(DestKind::FaceMap);
inline const QString Accounts = objectGroupCaption(DestKind::Accounts);
inline const QString Tables = objectGroupCaption(DestKind::PayrollTables);
inline const QString Postings = objectGroupCaption(DestKind::Postings);
inline const QString Rest = objectGroupCaption(DestKind::Rest);
inline const QString Orders = objectGroupCaption(DestKind::Orders);
inline const QString SqlTables = objectGroupCaption(DestKind::SqlTables);
}  // namespace ObjectGroup
