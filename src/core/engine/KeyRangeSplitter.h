#pragma once

#include <QString>
#include <QStringList>

namespace palvorenth {

namespace db {
class Connection;
}
class DatabaseDialect;
class TableMetadata;

// Cuts a table's rows into ranges of its integer primary key, so that several workers can copy one big
// table at the same time. The ranges cover every key value exactly once: the first is open below and the
// last open above, so a row whose key lies outside the bounds read at the start still belongs to one range.
class KeyRangeSplitter {
public:
    // The single integer primary-key column of the table, or empty when it has none (no split then).
    static QString splitColumn(const TableMetadata &table);
    // Predicates over the quoted column, one per range, for keys between low and high cut into at most
    // `parts` ranges of equal width. One empty predicate (the whole table) when there is nothing to cut.
    static QStringList rangesBetween(qint64 low, qint64 high, const QString &quotedColumn, int parts);
    // The ranges of the rows the source query returns, from their smallest and largest key.
    static QStringList ranges(db::Connection &source, const DatabaseDialect &dialect, const QString &query,
                              const QString &column, int parts);
};

} // namespace palvorenth
