/*
 * Builds SQL text with "?" marks together with the values for them; nothing is run here. The
 * statements share where(), which turns a key range into conditions and appends its values in the
 * order of their marks, so text and parameters must be put together in the same order. A range
 * includes its lower bound and leaves out its upper one, so neighbouring ranges share no row and
 * leave no gap.
 */
#include "engine/verify/ChecksumQueries.h"

#include "database/common/dialect/DatabaseDialect.h"
#include "database/common/verify/ChecksumDialect.h"

namespace palvorenth {

// Keeps a reference to checksums, which must outlive this object; dialect is only used here, to
// quote the names.
ChecksumQueries::ChecksumQueries(const DatabaseDialect &dialect, const ChecksumDialect &checksums, QString relation,
                                 const QStringList &columns, const QStringList &keyColumns)
    : m_checksums(checksums), m_relation(std::move(relation)) {
    for (const QString &column : columns)
        m_columns.append(dialect.quoteIdentifier(column));
    for (const QString &column : keyColumns)
        m_keys.append(dialect.quoteIdentifier(column));
}

QString ChecksumQueries::keyTuple() const {
    return m_keys.size() == 1 ? m_keys.first()
                              : QLatin1Char('(') + m_keys.join(QStringLiteral(", ")) + QLatin1Char(')');
}

QString ChecksumQueries::placeholders() const {
    QStringList marks;
    for (qsizetype i = 0; i < m_keys.size(); ++i)
        marks.append(QStringLiteral("?"));
    return m_keys.size() == 1 ? marks.first() : QLatin1Char('(') + marks.join(QStringLiteral(", ")) + QLatin1Char(')');
}

// For keys a, b with from (3, 7) and to (5, 1) the text is a >= ? AND (a, b) >= (?, ?) AND a <= ?
// AND (a, b) < (?, ?), with the values 3, 3, 7, 5, 5, 1. A bound needs at least one key column.
QString ChecksumQueries::where(const KeyRange &range, QList<db::Value> &parameters) const {
    // A key of several columns is bounded on its first column too: MariaDB reads a row comparison by
    // scanning the whole index, but a bound on the index's first column as a range.
    const bool composite = m_keys.size() > 1;
    QStringList conditions;
    if (range.from) {
        if (composite) {
            conditions.append(m_keys.first() + QStringLiteral(" >= ?"));
            parameters.append(range.from->first());
        }
        conditions.append(keyTuple() + QStringLiteral(" >= ") + placeholders());
        parameters.append(*range.from);
    }
    if (range.to) {
        if (composite) {
            // Has to be <= although the range leaves out its end: below (5, 1) there may still be
            // a row (5, 0).
            conditions.append(m_keys.first() + QStringLiteral(" <= ?"));
            parameters.append(range.to->first());
        }
        conditions.append(keyTuple() + QStringLiteral(" < ") + placeholders());
        parameters.append(*range.to);
    }
    return conditions.isEmpty() ? QString() : QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
}

// The hash is made a number so that the server can add it up; a sum does not depend on the order
// in which rows are read.
QString ChecksumQueries::hashInteger() const {
    return m_checksums.hashPrefixAsInteger(m_checksums.rowHash(m_columns));
}

ChecksumQueries::Query ChecksumQueries::checksum(const KeyRange &range) const {
    Query query;
    const QString filter = where(range, query.parameters);
    query.sql = QStringLiteral("SELECT COUNT(*), SUM(%1) FROM %2 pv_rows%3").arg(hashInteger(), m_relation, filter);
    return query;
}

// With a step of 100 and 250 rows this returns the keys at positions 101 and 201, which cut the
// range into 100, 100 and 50 rows. Position 1 is left out, as the range starts there anyway. The
// step must be at least 1.
ChecksumQueries::Query ChecksumQueries::splitPoints(const KeyRange &range, qint64 step) const {
    Query query;
    const QString filter = where(range, query.parameters);
    const QString keys = m_keys.join(QStringLiteral(", "));
    query.sql = QStringLiteral("SELECT %1 FROM (SELECT %1, ROW_NUMBER() OVER (ORDER BY %1) AS pv_position FROM %2 "
                               "pv_rows%3) pv_numbered WHERE pv_position > 1 AND MOD(pv_position - 1, %4) = 0 "
                               "ORDER BY %1")
                    .arg(keys, m_relation, filter)
                    .arg(step);
    return query;
}

ChecksumQueries::Query ChecksumQueries::bucketChecksums(const KeyRange &range, const QList<KeyTuple> &points) const {
    // One aggregate per sub-range, joined by UNION ALL rather than one GROUP BY over the whole range: each
    // part reads its own key range, the parts can run in parallel (PostgreSQL's parallel append), and no
    // server sorts the rows by a bucket number it cannot estimate.
    Query query;
    QStringList parts;
    // Two points make three parts: from the range's start to the first point, between the points,
    // and from the second point to the range's end. The points must be in key order and within the
    // range.
    for (qsizetype i = 0; i <= points.size(); ++i) {
        KeyRange part;
        part.from = i == 0 ? range.from : std::optional<KeyTuple>(points[i - 1]);
        part.to = i == points.size() ? range.to : std::optional<KeyTuple>(points[i]);
        // The values of all parts gather in one list, in the order in which the parts are joined
        // below.
        const QString filter = where(part, query.parameters);
        parts.append(QStringLiteral("SELECT %1 AS pv_bucket, COUNT(*), SUM(%2) FROM %3 pv_rows%4")
                         .arg(i)
                         .arg(hashInteger(), m_relation, filter));
    }
    query.sql = parts.join(QStringLiteral(" UNION ALL "));
    return query;
}

// Needs a key: it leads the select list, and ordering by it makes the limit cut off the same end
// of the range each time.
ChecksumQueries::Query ChecksumQueries::rows(const KeyRange &range, qint64 limit) const {
    Query query;
    const QString filter = where(range, query.parameters);
    const QString keys = m_keys.join(QStringLiteral(", "));
    query.sql = QStringLiteral("SELECT %1, %2 FROM %3 pv_rows%4 ORDER BY %1%5")
                    .arg(keys, m_checksums.rowHash(m_columns), m_relation, filter, m_checksums.limitClause(limit));
    return query;
}

} // namespace palvorenth
