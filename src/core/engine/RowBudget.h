#pragma once

#include <QList>
#include <QtGlobal>

namespace palvorenth {

namespace db {
class Value;
} // namespace db
class ColumnMetadata;

// How much of a table's rows may be in memory at once between the source and the target: a byte budget
// alongside the row counts, so that a table of large documents moves a few rows at a time instead of a
// thousand. A batch closes at its share of the budget (always with at least one row), the reader takes
// no new batch while the batches in flight hold the budget, and the source fetches as many rows as a
// fetch's share holds, measured on the rows read so far.
class RowBudget {
public:
    // Bytes of values in flight per table.
    static constexpr qint64 TABLE_BYTES = qint64(32) << 20;

    // `batchCount`: how many batches go round between the reader and the writer.
    RowBudget(qint64 tableBytes, int batchCount);

    // What a value holds in memory, its payload only (texts as UTF-16).
    static qint64 valueBytes(const db::Value &value);
    // Whether a column's values have a width that the metadata bounds to a few kilobytes.
    static bool hasBoundedWidth(const ColumnMetadata &column);

    qint64 tableBytes() const { return m_tableBytes; }
    // A batch holding this much takes no further row.
    qint64 batchBytes() const { return m_batchBytes; }
    // The fetch size to start with: the configured one where every column's width is bounded and a fetch
    // of them fits the fetch's share; else one row, until rows read tell their size.
    int initialFetchSize(const QList<ColumnMetadata> &columns, int configured) const;
    // The fetch size for rows of the average size read so far.
    int fetchSizeFor(qint64 bytesRead, qint64 rowsRead, int configured) const;

private:
    qint64 m_tableBytes;
    qint64 m_batchBytes;
    qint64 m_fetchBytes;
};

} // namespace palvorenth
