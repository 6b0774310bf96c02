// The back end of the transfer-file wizard (module Wizard): the wizard's
// program-wide state, its step table, the FoxPro connection on the source
// folder, the copies of the table templates and the look-ups between analytic
// names, analytic codes, 1C dictionary files and destination values.
// No widgets: the wizard's windows call these and read the state.
#pragma once

#include "platform/connection.h"
#include "platform/recordset.h"

#include <QHash>
#include <QString>
#include <QVariant>
#include <QVector>
#include <functional>
#include <memory>

namespace wizard {

// One page of the step table: heading, the step's table file (with ".dbf"), explanation.
struct WizardStep {
    QString Title;
    QString TableName;
    QString About;
};

// A list read once and searched many times (a client-side cursor): columns with
// their captions and all rows. open() gives a fresh recordset over the rows.
class RowList {
public:
    RowList() = default;
    // Reads every row of rs; captions (when given) rename the columns in order.
    static std::shared_ptr<RowList> read(platform::Recordset &rs,
                                         const QStringList &captions = {});

    int columnCount() const { return int(m_columns.size()); }
    int rowCount() const { return int(m_rows.size()); }
    QString columnName(int column) const { return m_columns.at(column).name; }
    // 0-based column named name (ignoring case), -1 when none.
    int indexOf(const QString &name) const;
    const QVariant &value(int row, int column) const { return m_rows.at(row).at(column); }
    std::unique_ptr<platform::Recordset> open() const;

private:
    QVector<platform::MemoryRecordset::Column> m_columns;
    QVector<QVector<QVariant>> m_rows;
};

constexpr int kModeCount = 6;   // modes 0 to 5
constexpr int kStepCount = 11;  // steps 0 to 10

// The wizard's program-wide state.
struct WizardState {
    int nWizardMode = 0;   // 1 АКСИОК, 2 1С Бухгалтерия (3, 4 unreached)
    int nWizardStep = 0;   // page shown, 1 to 6
    QString strSourcePath; // source folder
    QString strRestDate;   // balance date "01.MM.YYYY"
    qint32 lngOwnDepLink = 0;
    QString strOwnDepCode;
    std::shared_ptr<RowList> recApList;    // "Наименование аналитики", "Код аналитики"
    std::shared_ptr<RowList> recAccList70; // "сч70", "Наим."
    WizardStep WizardSteps[kModeCount][kStepCount];
    std::shared_ptr<platform::Connection> cnnDbf;

    // Option dialog hand-over (frmOpt).
    QString strOptInfo;
    QString strOptBoldInfo;
    QString OptItems[11];
    int nOptCount = 0;
    int nOptResult = 0;

    // Everything back to a program start (the connection is closed first).
    void reset();
    // WizardSteps(mode, step); outside the table: the subscript error.
    const WizardStep &step(int mode, int step) const;
};

WizardState &state();

// Fills the step table.
void InitWizardInfo();

// A new FoxPro connection on the folder, kept in cnnDbf (a connection open before
// is closed). A failure shows "Ошибка подключения к к каталогу " + folder and the
// error and gives nullptr (cnnDbf then holds none).
std::shared_ptr<platform::Connection> OpenDbfConnection(const QString &strFolder);

// cnnDbf, or the closed-connection error (3709) when there is none.
platform::Connection &dbf();

// Copies the template fileName from the program folder's Source sub-folder into the
// source folder, replacing a file of that name there (whatever its letter case).
// Throws AppError when the template is missing or the copy fails.
void CopyTemplate(const QString &fileName);

// The full path of fileName in the source folder.
QString sourceFile(const QString &fileName);

// The table name of a file name: every ".dbf" removed; AppError when what is left
// is not a plain table name.
QString tableOfFile(const QString &fileName);

// A value as text, right-trimmed: Null gives "", numbers without a needless
// fraction, dates as dd.MM.yyyy.
QString valueText(const QVariant &value);
// Right-trimmed text.
QString rtrim(const QString &text);

// recApList of teln_ap.dbf read on cnn, ordered by name.
std::shared_ptr<RowList> ReadApList(platform::Connection &cnn);

// Look-ups; errors go to the caller.
QString GetApCode(const RowList *rs, const QString &strName);
QString GetApName(const RowList *rs, const QString &strCode);
QString GetDictFile(const QString &strDictName);
// Mode 2: the first non-empty dict_val of the 1c_ap rows of the account, code
// and value; without one (no row, or rows left without a destination value on
// page 5) the source value right-trimmed.
QString GetDictValue(const QString &strAccount, const QString &strValue, const QString &strCode);

// The value table of mode 2 (1c_ap) read once, for the transfer-file builders:
// value() answers as GetDictValue does in mode 2, texts compared as the folder
// connection compares them, without a statement per call.
class DictValueMap {
public:
    // Reads 1c_ap on cnn. Throws.
    static DictValueMap read(platform::Connection &cnn);
    QString value(const QString &strAccount, const QString &strValue,
                  const QString &strCode) const;
    int size() const { return int(m_values.size()); }

private:
    static QByteArray key(const QString &account, const QString &code, const QString &value);
    QHash<QByteArray, QString> m_values;
};

}  // namespace wizard
