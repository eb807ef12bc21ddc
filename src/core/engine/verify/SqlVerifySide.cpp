/*
 * Runs the checksum, split, bucket and row queries of one side and turns their result rows into
 * the types the narrowing works on. Each public method has ChecksumQueries build the SQL and hands
 * it to run() with a lambda that reads one row at a time by column position, so the column order
 * of the queries and these readers must agree. A database error leaves as VerifyQueryError, with
 * the side and the SQL attached.
 */
#include "engine/verify/SqlVerifySide.h"

#include "db/Connection.h"
#include "db/DbError.h"
#include "db/PreparedStatement.h"
#include "db/ResultSet.h"
#include "logging/Log.h"

#include <QElapsedTimer>

namespace palvorenth {

namespace {

// Sums are compared as text, so an empty one has to read as "0", the value a RangeChecksum without
// rows starts with.
QString hashSumText(db::ResultSet &result, int column) {
    const QString text = result.getString(column);
    return text.isEmpty() ? QStringLiteral("0") : text;
}

} // namespace

SqlVerifySide::SqlVerifySide(db::Connection &connection, ChecksumQueries queries, QString sideName)
    : m_connection(connection), m_queries(std::move(queries)), m_side(std::move(sideName)) {}

template <typename Reader> void SqlVerifySide::run(const ChecksumQueries::Query &query, Reader &&readRow) {
    QElapsedTimer clock;
    clock.start();
    try {
        auto statement = m_connection.prepareStatement(query.sql);
        for (qsizetype i = 0; i < query.parameters.size(); ++i) {
            // Statement parameters count from 1, the list from 0.
            statement->setObject(static_cast<int>(i + 1), query.parameters[i]);
        }
        statement->setFetchSize(1000);
        auto result = statement->executeQuery();
        while (result->next())
            readRow(*result);
        result->close();
        statement->close();
        qCDebug(logEngine).noquote() << "Verify query on the" << m_side << "took" << clock.elapsed()
                                     << "ms:" << query.sql;
    } catch (const db::DbError &e) {
        throw VerifyQueryError(e.message(), m_side, query.sql);
    }
}

RangeChecksum SqlVerifySide::checksum(const KeyRange &range) {
    RangeChecksum checksum;
    run(m_queries.checksum(range), [&](db::ResultSet &result) {
        checksum.rows = result.getLong(1);
        checksum.hashSum = checksum.rows == 0 ? QStringLiteral("0") : hashSumText(result, 2);
    });
    return checksum;
}

QList<KeyTuple> SqlVerifySide::splitPoints(const KeyRange &range, qint64 step) {
    QList<KeyTuple> points;
    const int keys = m_queries.keyColumnCount();
    run(m_queries.splitPoints(range, step), [&](db::ResultSet &result) {
        KeyTuple key;
        for (int i = 1; i <= keys; ++i)
            key.append(result.getValue(i));
        points.append(key);
    });
    return points;
}

QList<RangeChecksum> SqlVerifySide::bucketChecksums(const KeyRange &range, const QList<KeyTuple> &points) {
    // n points cut a range into n + 1 buckets, so 3 points give buckets 0 to 3. A bucket the query
    // returns no row for keeps zero rows and the sum "0".
    QList<RangeChecksum> buckets(points.size() + 1);
    run(m_queries.bucketChecksums(range, points), [&](db::ResultSet &result) {
        const qint64 bucket = result.getLong(1);
        if (bucket < 0 || bucket >= buckets.size())
            return;
        buckets[bucket].rows = result.getLong(2);
        buckets[bucket].hashSum = hashSumText(result, 3);
    });
    return buckets;
}

QList<KeyedRow> SqlVerifySide::rows(const KeyRange &range, qint64 limit) {
    QList<KeyedRow> rows;
    const int keys = m_queries.keyColumnCount();
    run(m_queries.rows(range, limit), [&](db::ResultSet &result) {
        KeyedRow row;
        for (int i = 1; i <= keys; ++i) {
            const db::Value &value = result.getValue(i);
            row.key.append(value);
            row.keyText.append(value.toString());
        }
        // The hash follows the key columns: with a key of two columns it is column 3.
        row.hash = result.getString(keys + 1);
        rows.append(row);
    });
    return rows;
}

} // namespace palvorenth
