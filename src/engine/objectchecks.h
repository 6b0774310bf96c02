// The object checks: whether a conversion object can be run. Each check opens
// the object's source (stage 1), compares the result's column types with the
// mapped fields' type names (stage 5), then, by destination kind, looks for
// the required marks (stage 2), the NAME mark (stage 3) and a unique key
// (stage 4).
//
// Interactive mode (bShowMsg true): each problem is shown with "Продолжить";
// No ends the check with False and leaves strMsg alone, Yes after an error
// ends it with True, Yes after a warning goes on. Silent mode: problems are
// collected into strMsg (heading, description, CR LF each) and the result is
// False whenever anything was collected; an error ends the check.
#pragma once

#include "dbf/dbffolderconnection.h"

#include <QString>
#include <map>
#include <memory>

class cIObject;

// Dictionaries of the three subsystems.
bool TestDiction(const cIObject &obj, bool bShowMsg, QString &strMsg);
// Individuals (FACE_MAP).
bool TestFaceMap(const cIObject &obj, bool bShowMsg, QString &strMsg);
// Staff schedule (STAFF).
bool TestStaff(const cIObject &obj, bool bShowMsg, QString &strMsg);
// Every other kind.
bool TestObject(const cIObject &obj, bool bShowMsg, QString &strMsg);

// The check of obj's destination kind (DestProperty 27), as the schema check uses them.
bool TestByDestKind(const cIObject &obj, bool bShowMsg, QString &strMsg);

// How a silent check came out: passed, only warnings, or a problem that
// forbids running the object.
enum class CheckOutcome { Passed, Warning, Blocking };

// The DBF folder connections of one schema check, one per folder, so that a
// table is read from its file once for all the objects on it (again only when
// its file changed). Loaded tables stay while their files together hold at
// most keptBytes; past that, each object's check starts holding only the
// tables of that object, so a check of many large tables needs the memory of
// one object's tables, not of all of them.
class CheckFolders {
public:
    static constexpr qint64 kKeptBytes = qint64(64) << 20;

    explicit CheckFolders(qint64 keptBytes = kKeptBytes) : m_keptBytes(keptBytes) {}

    // Throws AppError when the folder does not exist.
    platform::DbfFolderConnection &folder(const QString &path);
    // Before obj is checked: past the bound, lets go of every loaded table obj
    // does not read, and of the connections of other folders.
    void makeRoomFor(const cIObject &obj);
    // The tables loaded now in every folder (tests and benchmarks).
    qsizetype loadedTableCount() const;

private:
    const qint64 m_keptBytes;
    std::map<QString, std::unique_ptr<platform::DbfFolderConnection>> m_folders;
};

// The silent check of obj's destination kind: the collected texts in strMsg
// (as TestByDestKind gives them) and their weight. A DBF source is read through
// folders when given, else through a connection of the check's own.
CheckOutcome CheckByDestKind(const cIObject &obj, QString &strMsg,
                             CheckFolders *folders = nullptr);

namespace checktext {
inline const QString kSourceHeading =
    QStringLiteral(" Ошибка в источнике. Необходимо проверить пути или SQL предложение. ");
inline const QString kMarksHeading = QStringLiteral(" Ошибка в сопоставлении полей. ");
inline const QString kNameHeading = QStringLiteral(" Предупреждение в сопоставлении полей! ");
inline const QString kKeyWarningHeading =
    QStringLiteral(" Предупреждение при проверке первичного ключа! ");
inline const QString kKeyErrorHeading = QStringLiteral(" Ошибка при проверке первичного ключа! ");
inline const QString kTypesHeading = QStringLiteral(" Ошибка при проверке типов. ");
}  // namespace checktext
