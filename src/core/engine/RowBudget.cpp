#include "engine/RowBudget.h"

#include "db/SqlType.h"
#include "db/Value.h"
#include "metadata/ColumnMetadata.h"

#include <algorithm>

namespace palvorenth {

namespace {

// Widths up to this are taken from the metadata; above it, or without one, a column's values may be of any size.
constexpr int MAX_BOUNDED_CHARACTERS = 65535;
// What a value of a fixed-width type (numbers, dates, booleans) takes at most.
constexpr qint64 FIXED_WIDTH_BYTES = 32;

} // namespace

RowBudget::RowBudget(qint64 tableBytes, int batchCount)
    : m_tableBytes(std::max<qint64>(1, tableBytes)),
      m_batchBytes(std::max<qint64>(1, m_tableBytes / std::max(1, batchCount))),
      // A fetch block lies in the driver's buffer and again decoded into values.
      m_fetchBytes(std::max<qint64>(1, m_tableBytes / 4)) {}

qint64 RowBudget::valueBytes(const db::Value &value) {
    using Kind = db::Value::Kind;
    switch (value.kind()) {
    case Kind::Decimal:
    case Kind::Text:
    case Kind::Clob:
        return static_cast<qint64>(value.textRef().size()) * 2;
    case Kind::Bytes:
    case Kind::Blob:
        return value.bytesRef().size();
    default:
        return 0;
    }
}

bool RowBudget::hasBoundedWidth(const ColumnMetadata &column) {
    const int type = column.getDataType();
    if (type == db::SqlType::LONGVARCHAR || type == db::SqlType::LONGNVARCHAR || type == db::SqlType::CLOB ||
        type == db::SqlType::NCLOB || type == db::SqlType::LONGVARBINARY || type == db::SqlType::BLOB ||
        type == db::SqlType::SQLXML)
        return false;
    if (db::SqlType::isCharacter(type) || db::SqlType::isBinary(type))
        return column.getColumnSize() > 0 && column.getColumnSize() <= MAX_BOUNDED_CHARACTERS;
    // Other types (numbers, dates, and types the numbering does not know) are taken as narrow, unless
    // their declared size says otherwise.
    return column.getColumnSize() <= MAX_BOUNDED_CHARACTERS;
}

int RowBudget::initialFetchSize(const QList<ColumnMetadata> &columns, int configured) const {
    qint64 rowBytes = 0;
    for (const ColumnMetadata &column : columns) {
        if (!hasBoundedWidth(column))
            return 1;
        const int type = column.getDataType();
        // Up to four bytes a character on the wire, two in memory.
        rowBytes += db::SqlType::isCharacter(type) || db::SqlType::isBinary(type) ? qint64(column.getColumnSize()) * 4
                                                                                  : FIXED_WIDTH_BYTES;
    }
    return fetchSizeFor(rowBytes, 1, configured);
}

int RowBudget::fetchSizeFor(qint64 bytesRead, qint64 rowsRead, int configured) const {
    const qint64 average = std::max<qint64>(1, bytesRead / std::max<qint64>(1, rowsRead));
    return static_cast<int>(std::clamp<qint64>(m_fetchBytes / average, 1, std::max(1, configured)));
}

} // namespace palvorenth
