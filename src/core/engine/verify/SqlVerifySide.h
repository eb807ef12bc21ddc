#pragma once

#include "engine/verify/ChecksumQueries.h"
#include "engine/verify/VerifySide.h"

#include <stdexcept>

namespace palvorenth {

namespace db {
class Connection;
}

// A query of one side that failed: the database's message, the side ("source" or "target") and the SQL.
class VerifyQueryError : public std::runtime_error {
public:
    VerifyQueryError(const QString &message, QString side, QString sql)
        : std::runtime_error(message.toStdString()), m_side(std::move(side)), m_sql(std::move(sql)) {}
    const QString &side() const { return m_side; }
    const QString &sql() const { return m_sql; }

private:
    QString m_side;
    QString m_sql;
};

// A side answered by its server through ChecksumQueries, one prepared statement per question, on the
// caller's connection (read-only, in the transaction the caller opened).
class SqlVerifySide : public VerifySide {
public:
    SqlVerifySide(db::Connection &connection, ChecksumQueries queries, QString sideName);

    RangeChecksum checksum(const KeyRange &range) override;
    QList<KeyTuple> splitPoints(const KeyRange &range, qint64 step) override;
    QList<RangeChecksum> bucketChecksums(const KeyRange &range, const QList<KeyTuple> &points) override;
    QList<KeyedRow> rows(const KeyRange &range, qint64 limit) override;

private:
    template <typename Reader> void run(const ChecksumQueries::Query &query, Reader &&readRow);

    db::Connection &m_connection;
    ChecksumQueries m_queries;
    QString m_side;
};

} // namespace palvorenth
