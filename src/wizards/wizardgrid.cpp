// The plain wizard grid and the write-back of the mapping grids.
#include "wizards/wizardgrid.h"

#include "platform/apperror.h"
#include "platform/busy.h"
#include "platform/connection.h"
#include "platform/errortext.h"
#include "platform/prompt.h"
#include "wizards/wizard.h"

#include <QRegularExpression>

namespace wizard {

using platform::AppError;
using platform::Error;

// The grid is one column wider than the caption list because column 0 is the fixed column: caption
// c goes to cell (0, c + 1), so three captions give Cols() = 4 and Rows() = 1.
WizardGrid::WizardGrid(const QStringList &captions)
{
    m_cols = int(captions.size()) + 1;
    m_cells = QVector<QVector<QString>>(1, QVector<QString>(m_cols));
    for (int c = 0; c < captions.size(); ++c)
        m_cells[0][c + 1] = captions.at(c);
}

QString WizardGrid::TextMatrix(int row, int col) const
{
    if (row < 0 || row >= m_cells.size() || col < 0 || col >= m_cols)
        throw platform::AppError(platform::Error::Subscript);
    return m_cells.at(row).at(col);
}

void WizardGrid::setTextMatrix(int row, int col, const QString &text)
{
    if (row < 0 || row >= m_cells.size() || col < 0 || col >= m_cols)
        throw platform::AppError(platform::Error::Subscript);
    m_cells[row][col] = text;
}

// Row 0, the caption row, is accepted as well; it is also the current row until this is called.
void WizardGrid::setRow(int row)
{
    if (row < 0 || row >= m_cells.size())
        throw platform::AppError(platform::Error::Subscript);
    m_row = row;
}

// Colours live apart from the texts, keyed by (row, column). Keys stay valid because addRow only
// appends and so never shifts an existing row.
void WizardGrid::setCellBackColor(int row, int col, quint32 color)
{
    if (row < 0 || row >= m_cells.size() || col < 0 || col >= m_cols)
        throw platform::AppError(platform::Error::Subscript);
    m_backColors[qMakePair(row, col)] = color;
}

quint32 WizardGrid::CellBackColor(int row, int col) const
{
    if (row < 0 || row >= m_cells.size() || col < 0 || col >= m_cols)
        throw platform::AppError(platform::Error::Subscript);
    return m_backColors.value(qMakePair(row, col), 0xFFFFFFu);
}

void WizardGrid::addRow(const QStringList &texts)
{
    // The row starts with m_cols empty cells: missing texts stay empty and surplus ones are
    // dropped. Each row must be exactly m_cols wide, since the bounds checks compare col with
    // m_cols and not with the row's own length.
    QVector<QString> row(m_cols);
    for (int c = 0; c < texts.size() && c + 1 < m_cols; ++c)
        row[c + 1] = texts.at(c);
    m_cells.append(row);
}

namespace {

QString cellText(const WizardGridPort &grid, int row, int col)
{
    // Trimmed on the right like valueText, so that a cell can equal a record key whatever padding
    // either of them carries.
    return rtrim(grid.TextMatrix(row, col));
}

// A field name as it may stand in a statement.
QString fieldName(const QString &name)
{
    // Names cannot be bound as parameters and are joined into the statement text, so a name with a
    // space, a leading digit or a non-Latin letter ends the write-back with an error.
    static const QRegularExpression plainName(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    if (!plainName.match(name).hasMatch()) {
        throw AppError(Error::InvalidArgument, QStringLiteral("Wizard"),
                       QStringLiteral("Недопустимое имя поля: %1").arg(name));
    }
    return name;
}

void reportWriteFailure(const QString &strTable, const std::exception &error)
{
    platform::MsgBox(QStringLiteral("Ошибка записи таблицы ") + strTable + QStringLiteral(".")
                     + QStringLiteral("\n") + platform::errorText(error));
}

}  // namespace

// Works in two passes: the record numbers and keys are read into memory and the recordset is
// closed, then each matching grid row becomes one UPDATE addressed by record number.
bool SaveMappingGrid(const WizardGridPort &grid, const QString &strTable,
                     platform::Connection *cnn, int nFirstValueLevel)
{
    platform::BusyScope busy;  // the wait pointer for the write-back
    try {
        // Thrown inside the try so that a null connection is reported through the same message box
        // as a failed statement.
        if (!cnn)
            throw platform::AppError(platform::Error::ConnectionClosed,
                                     QStringLiteral("Connection"));
        const int mode = state().nWizardMode;
        const QString table = tableOfFile(strTable);
        // The records with their record numbers, in table order.
        auto rs = cnn->openRecordset(
            QStringLiteral("SELECT RECNO() AS wz_recno, * FROM %1").arg(table));
        // Starts at 1 because column 0 is the added wz_recno; fields[0] is therefore the table's
        // own first field.
        QStringList fields;
        for (int i = 1; i < rs->fieldCount(); ++i)
            fields << rs->fieldName(i);
        if (fields.isEmpty())
            throw platform::AppError(platform::Error::Subscript);
        struct Record {
            qint64 recno;
            QString key;
        };
        QVector<Record> records;
        while (!rs->eof()) {
            records.append({rs->value(0).toLongLong(), valueText(rs->value(1))});
            rs->moveNext();
        }
        rs->close();
        // Positions count the table's own fields without wz_recno, so position 5 is fields.at(4).
        // A table with too few fields fails here before its UPDATE is built.
        auto fieldAt = [&](int position) {  // 1-based field position
            if (position < 1 || position > fields.size())
                throw platform::AppError(platform::Error::Subscript);
            return fieldName(fields.at(position - 1));
        };

        for (int r = 1; r < grid.Rows(); ++r) {
            const QString key = cellText(grid, r, 1);
            const Record *found = nullptr;
            // The comparison is exact, including letter case. With duplicate keys the first record
            // read wins, so two grid rows with the same key write to the same record and the later
            // row's values remain.
            for (const Record &record : std::as_const(records)) {
                if (record.key == key) {
                    found = &record;
                    break;
                }
            }
            // A grid row without a record is passed over and does not turn the result into false.
            if (!found)
                continue;
            QStringList sets;
            QVariantList values;
            if (mode == 1) {
                // The grid column number doubles as the field position, so the table's fields must
                // stand in the order of the mode 1 grid columns. 5 to 10 run from sbs70_d to
                // oper_name; the source columns 1 to 4 are not written.
                for (int position = 5; position <= 10; ++position) {
                    sets << fieldAt(position) + QStringLiteral(" = ?");
                    values << cellText(grid, r, position);
                }
            } else if (mode == 2) {
                sets << fieldAt(2) + QStringLiteral(" = ?");
                values << cellText(grid, r, 2);
                const QString word = QStringLiteral("Аналитика");
                for (int c = 3; c < grid.Cols(); ++c) {
                    const QString caption = grid.TextMatrix(0, c);
                    // Only captions that start with the word are destination columns.
                    // "[1C]Аналитика 2" starts with "[1C]" and is skipped, while "Аналитика 2" is
                    // taken.
                    if (caption.left(word.size()).compare(word, Qt::CaseInsensitive) != 0)
                        continue;
                    // The caption's last character selects the fields: "Аналитика 3" gives "3" and
                    // so Teln_dict3 and Dict3_code. Changing the captions therefore changes what
                    // is saved.
                    const QString level = caption.right(1);
                    const QString text = cellText(grid, r, c);
                    sets << fieldName(QStringLiteral("Teln_dict") + level) + QStringLiteral(" = ?");
                    values << text;
                    sets << fieldName(QStringLiteral("Dict") + level + QStringLiteral("_code"))
                                + QStringLiteral(" = ?");
                    // The cell shows the name, and its code is looked up in recApList, which
                    // DoStep3 loads; an error in the look-up ends the write-back.
                    values << GetApCode(state().recApList.get(), text);
                    // From this level on, a value column must stand directly to the right of the
                    // name column. With nFirstValueLevel = 4, "Аналитика 4" in column 9 takes
                    // Dict4_val from column 10, and the increment keeps the loop from visiting
                    // that column again.
                    if (level.toInt() >= nFirstValueLevel) {
                        ++c;
                        sets << fieldName(QStringLiteral("Dict") + level + QStringLiteral("_val"))
                                    + QStringLiteral(" = ?");
                        values << cellText(grid, r, c);
                    }
                }
            }
            if (sets.isEmpty())
                continue;
            // Parameters are bound by position, so the record number must come last, after all SET
            // values.
            values << found->recno;
            cnn->execute(QStringLiteral("UPDATE %1 SET %2 WHERE RECNO() = ?")
                             .arg(table, sets.join(QStringLiteral(", "))),
                         values);
        }
    } catch (const std::exception &error) {
        reportWriteFailure(strTable, error);
        return false;
    }
    return true;
}

bool SaveValueGrid(const WizardGridPort &grid, const QString &strTable,
                   platform::Connection * /*cnn: the updates run on cnnDbf*/, int /*nFirstRow*/)
{
    platform::BusyScope busy;  // the wait pointer for the write-back
    try {
        const int mode = state().nWizardMode;
        if (mode == 2) {
            const QString table = tableOfFile(strTable);
            for (int r = 1; r < grid.Rows(); ++r) {
                // The values follow the placeholders, not the grid: columns 5, 6 and 7 fill the
                // SET part, with the name in 5 turned into its code, then 1, 3 and 2 select
                // account, source value and analytic kind. A row that matches no record changes
                // nothing and is no error.
                dbf().execute(
                    QStringLiteral("UPDATE %1 SET dict_code = ?, dict_val = ?, dict_name = ? "
                                   "WHERE s_sbs = ? AND s_val = ? AND s_dict = ?")
                        .arg(table),
                    {GetApCode(state().recApList.get(), cellText(grid, r, 5)),
                     cellText(grid, r, 6), cellText(grid, r, 7), cellText(grid, r, 1),
                     cellText(grid, r, 3), cellText(grid, r, 2)});
            }
        } else if (mode == 3) {
            // This mode writes to the fixed table parus_ap and stores column 5 as it stands,
            // without a code look-up; strTable serves only the failure message.
            for (int r = 1; r < grid.Rows(); ++r) {
                dbf().execute(
                    QStringLiteral("UPDATE parus_ap SET dict_code = ?, dict_val = ? "
                                   "WHERE parus_sbs = ? AND parus_ap = ?"),
                    {cellText(grid, r, 5), cellText(grid, r, 6), cellText(grid, r, 1),
                     cellText(grid, r, 3)});
            }
        }
    } catch (const std::exception &error) {
        reportWriteFailure(strTable, error);
        return false;
    }
    return true;
}

}  // namespace wizard
