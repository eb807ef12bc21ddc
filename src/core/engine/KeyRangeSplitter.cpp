/*
 * Picks the one column a table can be cut on and turns its smallest and largest key into SQL
 * predicates, one per range. A non-empty name from splitColumn goes to ranges, which reads both
 * keys through the source connection and leaves the arithmetic to rangesBetween. Where no cut is
 * possible the answer is one empty predicate, so the caller still has one piece to copy.
 */
#include "engine/KeyRangeSplitter.h"

#include "database/common/dialect/DatabaseDialect.h"
#include "db/Connection.h"
#include "db/ResultSet.h"
#include "db/SqlType.h"
#include "db/Statement.h"
#include "metadata/TableMetadata.h"

#include <algorithm>

namespace palvorenth {

QString KeyRangeSplitter::splitColumn(const TableMetadata &table) {
    if (table.getPrimaryKeys().size() != 1)
        return QString();
    const QString &key = table.getPrimaryKeys().first();
    for (const ColumnMetadata &column : table.getColumns()) {
        if (column.getName() != key)
            continue;
        switch (column.getDataType()) {
        case db::SqlType::TINYINT:
        case db::SqlType::SMALLINT:
        case db::SqlType::INTEGER:
        case db::SqlType::BIGINT:
            return key;
        default:
            return QString();
        }
    }
    return QString();
}

QStringList KeyRangeSplitter::rangesBetween(qint64 low, qint64 high, const QString &quotedColumn, int parts) {
    if (parts < 2 || high <= low)
        return {QString()};
    // Unsigned arithmetic: high - low overflows a signed 64-bit value for keys spread over its whole range.
    const quint64 spanLessOne = static_cast<quint64>(high) - static_cast<quint64>(low);
    // As many ranges as asked for, or one per key where there are fewer keys (spanLessOne + 1 may overflow).
    const quint64 count =
        spanLessOne >= static_cast<quint64>(parts - 1) ? static_cast<quint64>(parts) : spanLessOne + 1;
    // Rounding up lets count ranges reach the last key. Keys 1 to 10 in 3 parts: span 9, width 9 /
    // 3 + 1 = 4, bounds 5 and 9.
    const quint64 width = spanLessOne / count + 1;
    QList<qint64> bounds;
    for (quint64 i = 1; i < count; ++i) {
        // Dividing avoids an overflow of i * width. Keys 0 to 4 in 4 parts have width 2: bounds 2
        // and 4 are kept, i = 3 stops, and 3 ranges result.
        if (width > spanLessOne / i)
            break; // i * width would pass high
        bounds.append(static_cast<qint64>(static_cast<quint64>(low) + i * width));
    }
    if (bounds.isEmpty())
        return {QString()};
    QStringList predicates;
    predicates.append(QStringLiteral("%1 < %2").arg(quotedColumn).arg(bounds.first()));
    for (qsizetype i = 1; i < bounds.size(); ++i)
        predicates.append(QStringLiteral("%1 >= %2 AND %1 < %3").arg(quotedColumn).arg(bounds[i - 1]).arg(bounds[i]));
    predicates.append(QStringLiteral("%1 >= %2").arg(quotedColumn).arg(bounds.last()));
    return predicates;
}

QStringList KeyRangeSplitter::ranges(db::Connection &source, const DatabaseDialect &dialect, const QString &query,
                                     const QString &column, int parts) {
    const QString quoted = dialect.quoteIdentifier(column);
    auto statement =
        source.prepareStatement(QStringLiteral("SELECT MIN(%1), MAX(%1) FROM (%2) palvorenth_rows").arg(quoted, query));
    auto rows = statement->executeQuery();
    QStringList result{QString()};
    // MIN and MAX over no rows give one row of NULLs, which leaves the single empty predicate in
    // place.
    if (rows->next() && !rows->getValue(1).isNull() && !rows->getValue(2).isNull()) {
        const qint64 low = rows->getValue(1).toInt();
        const qint64 high = rows->getValue(2).toInt();
        result = rangesBetween(low, high, quoted, parts);
    }
    rows->close();
    statement->close();
    return result;
}

} // namespace palvorenth
