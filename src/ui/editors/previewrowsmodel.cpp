/*
 * Feeds a table view from an open recordset, one batch at a time. The constructor takes over the
 * recordset and reads only its headers and row count; rows arrive through readBatch, called
 * directly or by fetchMore. Reaching the end or failing in fetchMore releases the recordset, and
 * canFetchMore then answers false.
 */
#include "ui/editors/previewrowsmodel.h"

#include "platform/errortext.h"
#include "platform/failurepolicy.h"
#include "platform/recordset.h"

// rows must not be null, as it is used at once.
PreviewRowsModel::PreviewRowsModel(std::unique_ptr<platform::Recordset> rows, QObject *parent)
    : QAbstractTableModel(parent), m_rs(std::move(rows))
{
    for (int i = 0; i < m_rs->fieldCount(); ++i)
        m_headers.append(m_rs->fieldName(i));
    m_recordCount = m_rs->recordCount();
}

PreviewRowsModel::~PreviewRowsModel()
{
    closeRows();
}

void PreviewRowsModel::closeRows()
{
    if (!m_rs)
        return;
    // A failing close is ignored, since this also runs in the destructor and while another error
    // is being handled.
    platform::attemptStep([this] { m_rs->close(); }, platform::ignoreFailure());
    m_rs.reset();
}

void PreviewRowsModel::readBatch()
{
    if (!m_rs || m_rs->eof())
        return;
    // Rows are gathered apart from m_rows, so an exception while reading leaves the model and its
    // views unchanged.
    QVector<QStringList> batch;
    batch.reserve(kBatchRows);
    const int columns = int(m_headers.size());
    for (int n = 0; n < kBatchRows && !m_rs->eof(); ++n) {
        QStringList values;
        values.reserve(columns);
        for (int i = 0; i < columns; ++i) {
            const QVariant value = m_rs->value(i);
            values.append(platform::isNullValue(value) ? QString() : value.toString());
        }
        batch.append(std::move(values));
        m_rs->moveNext();
    }
    // The recordset is released as soon as its last row is read, not when the model dies.
    if (m_rs->eof())
        closeRows();
    if (batch.isEmpty())
        return;
    // The last index is inclusive: with 256 rows held and 44 more read, rows 256 to 299 are
    // announced.
    const int first = int(m_rows.size());
    beginInsertRows(QModelIndex(), first, first + int(batch.size()) - 1);
    m_rows.append(std::move(batch));
    endInsertRows();
}

int PreviewRowsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int PreviewRowsModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_headers.size());
}

QVariant PreviewRowsModel::data(const QModelIndex &index, int role) const
{
    // The tool tip shows a value whole where its column is too narrow for it.
    if ((role != Qt::DisplayRole && role != Qt::ToolTipRole) || !index.isValid()
        || index.row() >= m_rows.size())
        return QVariant();
    return m_rows.at(index.row()).value(index.column());
}

QVariant PreviewRowsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QVariant();
    if (orientation == Qt::Horizontal)
        return m_headers.value(section);
    return section + 1;
}

bool PreviewRowsModel::canFetchMore(const QModelIndex &parent) const
{
    return !parent.isValid() && m_rs && !m_rs->eof();
}

void PreviewRowsModel::fetchMore(const QModelIndex &parent)
{
    if (parent.isValid())
        return;
    try {
        readBatch();
    } catch (const std::exception &error) {
        // Without the recordset canFetchMore turns false, so the view does not repeat the failing
        // read; rows already shown stay.
        closeRows();
        emit fetchFailed(platform::errorText(error));
    }
}
