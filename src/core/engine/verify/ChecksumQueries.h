#pragma once

#include "engine/verify/KeyRange.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace palvorenth {

class ChecksumDialect;
class DatabaseDialect;

// The statements that ask one side for checksums, split points and row hashes over key ranges. The rows
// come from `relation`: on the source the run's own source query in parentheses, on the target the
// qualified table. Key values only ever travel as parameters.
class ChecksumQueries {
public:
    struct Query {
        QString sql;
        QList<db::Value> parameters;
    };

    // columns: every column compared, in order; keyColumns: the key, in key order (may be empty).
    ChecksumQueries(const DatabaseDialect &dialect, const ChecksumDialect &checksums, QString relation,
                    const QStringList &columns, const QStringList &keyColumns);

    // One row: the count and the hash sum (NULL when there are no rows).
    Query checksum(const KeyRange &range) const;
    // The keys at positions 1 + step, 1 + 2 step, ... of the range, in key order.
    Query splitPoints(const KeyRange &range, qint64 step) const;
    // One row per sub-range: its number (0 .. points), count and hash sum (NULL when it has no rows).
    Query bucketChecksums(const KeyRange &range, const QList<KeyTuple> &points) const;
    // The key columns and the row hash of the first `limit` rows of the range, in key order.
    Query rows(const KeyRange &range, qint64 limit) const;

    int keyColumnCount() const { return static_cast<int>(m_keys.size()); }

private:
    // The key as one expression: the column, or a row of the columns.
    QString keyTuple() const;
    QString placeholders() const;
    // " WHERE ..." for the range (empty for an open one), its parameters appended.
    QString where(const KeyRange &range, QList<db::Value> &parameters) const;
    QString hashInteger() const;

    const ChecksumDialect &m_checksums;
    QString m_relation;
    QStringList m_columns;
    QStringList m_keys;
};

} // namespace palvorenth
