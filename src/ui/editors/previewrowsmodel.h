// PreviewRowsModel: the rows of the SQL page's preview. It holds an open
// recordset and reads its rows in batches as the view asks for more (Qt's
// canFetchMore / fetchMore), so a large source shows its first rows at once
// and only the rows scrolled to are kept.
#pragma once

#include <QAbstractTableModel>
#include <QStringList>
#include <QVector>
#include <memory>

namespace platform {
class Recordset;
}

class PreviewRowsModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kBatchRows = 256;

    explicit PreviewRowsModel(std::unique_ptr<platform::Recordset> rows,
                              QObject *parent = nullptr);
    ~PreviewRowsModel() override;

    // Reads the next batch of rows; throws what the recordset throws.
    void readBatch();
    // The recordset's own row count (-1 when it cannot tell).
    int recordCount() const { return m_recordCount; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex &parent) const override;
    // A failure stops the fetching and is reported by fetchFailed.
    void fetchMore(const QModelIndex &parent) override;

signals:
    void fetchFailed(const QString &text);

private:
    void closeRows();

    std::unique_ptr<platform::Recordset> m_rs;
    QStringList m_headers;
    QVector<QStringList> m_rows;
    int m_recordCount = -1;
};
