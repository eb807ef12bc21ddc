#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

namespace palvorenth {

namespace db {
class Connection;
}
class DatabaseDialect;

// Which of a run's tables hold no row of their own on the source, asked in the source session's snapshot in a
// few queries for all the tables (each table is asked for one row at most), so that the data phase neither
// reads nor writes them one by one. A table it cannot answer for (no query for the engine, a query that
// failed, a table another session keeps locked against reads) is not in the answer: it is copied as any other.
class EmptySourceTables {
public:
    static constexpr qsizetype TABLES_PER_QUERY = 250;

    static QSet<QString> read(const DatabaseDialect &dialect, db::Connection &source, const QString &schema,
                              const QStringList &tables);
};

} // namespace palvorenth
