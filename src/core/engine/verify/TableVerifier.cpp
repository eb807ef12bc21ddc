/*
 * Finds the rows that differ between two sides by comparing checksums of key ranges and looking
 * closer only where they disagree. compareRange() checks the whole range, narrow() cuts an unequal
 * range into buckets and calls itself for the unequal ones, and compareLeaf() or listOneSide()
 * ends a branch by adding to the counts and key lists of the one result passed along. Both sides
 * are asked at the same time, so they must not share a connection. Cancellation is checked between
 * queries and leaves the recursion as an exception.
 */
#include "engine/verify/TableVerifier.h"

#include <QHash>
#include <algorithm>
#include <future>

namespace palvorenth {

namespace {

// Asks both sides at once: they are two servers (or two sessions), and the slower one sets the pace.
// The target's question runs on a thread of its own while the source's runs on the caller's.
template <typename SourceCall, typename TargetCall> auto askBoth(SourceCall &&onSource, TargetCall &&onTarget) {
    // If the source's call throws, the future's destructor still waits for the target's thread, so
    // what its lambda captured by reference stays valid until it ends.
    auto target = std::async(std::launch::async, std::forward<TargetCall>(onTarget));
    auto source = onSource();
    return std::pair{std::move(source), target.get()};
}

void listKey(QList<QStringList> &keys, const QStringList &key) {
    if (keys.size() < TableVerification::LISTED_KEYS)
        keys.append(key);
}

} // namespace

TableVerifier::TableVerifier(VerifySide &source, VerifySide &target, Cancelled cancelled)
    : m_source(source), m_target(target), m_cancelled(std::move(cancelled)) {}

void TableVerifier::checkCancelled() const {
    if (m_cancelled && m_cancelled())
        throw CancelledError{};
}

// Parts must cover disjoint key ranges for the sums to hold. Counts add up in full while the lists
// stop at LISTED_KEYS: 80 and 40 missing keys give a count of 120 and 100 listed. Only DIFFERS
// carries over; a part that ended in ERROR or CANCELLED is left to the caller.
void TableVerifier::merge(TableVerification &table, const TableVerification &part) {
    table.sourceRows += part.sourceRows;
    table.targetRows += part.targetRows;
    table.missing += part.missing;
    table.extra += part.extra;
    table.different += part.different;
    for (const QStringList &key : part.missingKeys)
        listKey(table.missingKeys, key);
    for (const QStringList &key : part.extraKeys)
        listKey(table.extraKeys, key);
    for (const QStringList &key : part.differentKeys)
        listKey(table.differentKeys, key);
    if (part.outcome == TableVerification::Outcome::DIFFERS)
        table.outcome = TableVerification::Outcome::DIFFERS;
}

void TableVerifier::compareRange(const KeyRange &whole, TableVerification &result) {
    const auto [source, target] =
        askBoth([&] { return m_source.checksum(whole); }, [&] { return m_target.checksum(whole); });
    checkCancelled();
    result.sourceRows = source.rows;
    result.targetRows = target.rows;
    if (source == target) {
        result.outcome = TableVerification::Outcome::EQUAL;
        return;
    }
    result.outcome = TableVerification::Outcome::DIFFERS;
    // Without a key there is nothing to cut the range by, so the result ends with the two row
    // counts.
    if (!result.isKeyed())
        return;
    narrow(whole, source, target, result);
}

void TableVerifier::narrow(const KeyRange &range, const RangeChecksum &source, const RangeChecksum &target,
                           TableVerification &result) {
    checkCancelled();
    if (source == target)
        return;
    if (target.rows == 0) {
        listOneSide(m_source, range, source.rows, result.missing, result.missingKeys);
        return;
    }
    if (source.rows == 0) {
        listOneSide(m_target, range, target.rows, result.extra, result.extraKeys);
        return;
    }
    const qint64 larger = std::max(source.rows, target.rows);
    if (larger <= LEAF_ROWS) {
        compareLeaf(range, larger, result);
        return;
    }
    // Rounded up, so the step is never 0 here: with a FANOUT of 16, 1000 rows would give (1000 +
    // 15) / 16 = 63.
    const qint64 step = (larger + FANOUT - 1) / FANOUT;
    // One side's points cut both sides, or the buckets would not cover the same keys; the side
    // with more rows supplies them.
    const QList<KeyTuple> points = (source.rows >= target.rows ? m_source : m_target).splitPoints(range, step);
    checkCancelled();
    if (points.isEmpty()) {
        compareLeaf(range, larger, result);
        return;
    }
    const auto [sourceBuckets, targetBuckets] = askBoth([&] { return m_source.bucketChecksums(range, points); },
                                                        [&] { return m_target.bucketChecksums(range, points); });
    checkCancelled();
    for (qsizetype i = 0; i <= points.size(); ++i) {
        const RangeChecksum &s = sourceBuckets.value(i);
        const RangeChecksum &t = targetBuckets.value(i);
        if (s == t)
            continue;
        KeyRange part;
        // Points 10 and 20 cut [0, 30) into [0, 10), [10, 20) and [20, 30): a key equal to a point
        // falls in the later part only.
        part.from = i == 0 ? range.from : std::optional<KeyTuple>(points[i - 1]);
        part.to = i == points.size() ? range.to : std::optional<KeyTuple>(points[i]);
        // Keys that repeat on one side (a target without the source's unique key) can leave a part with
        // all the rows of its range: cutting it again would never end, so it is read whole instead.
        if (s.rows == source.rows && t.rows == target.rows) {
            compareLeaf(part, larger, result);
            continue;
        }
        // A part that gets here has fewer rows than its range on at least one side, which is what
        // ends the recursion.
        narrow(part, s, t, result);
    }
}

void TableVerifier::listOneSide(VerifySide &side, const KeyRange &range, qint64 rows, qint64 &count,
                                QList<QStringList> &keys) {
    // The count comes from the checksum and stays complete; the query below fetches just the keys
    // still to be listed, 2 when 98 are there.
    count += rows;
    const qint64 room = TableVerification::LISTED_KEYS - keys.size();
    if (room <= 0)
        return;
    for (const KeyedRow &row : side.rows(range, room))
        listKey(keys, row.keyText);
}

void TableVerifier::compareLeaf(const KeyRange &range, qint64 rowsAtMost, TableVerification &result) {
    // rowsAtMost is the larger side's row count, so the limit cuts off nothing on either side.
    const auto [sourceRows, targetRows] =
        askBoth([&] { return m_source.rows(range, rowsAtMost); }, [&] { return m_target.rows(range, rowsAtMost); });
    checkCancelled();

    // Per key, the hashes each side has (more than one where a side repeats a key).
    struct Occurrences {
        QStringList keyText;
        QStringList source;
        QStringList target;
    };
    QHash<QString, Occurrences> byKey;
    QStringList order; // keys in the source's order, then the target's own
    // Joined with a separator, the keys ("a", "bc") and ("ab", "c") stay apart.
    const QChar separator(0x1f);
    for (const KeyedRow &row : sourceRows) {
        const QString id = row.keyText.join(separator);
        auto it = byKey.find(id);
        if (it == byKey.end()) {
            it = byKey.insert(id, Occurrences{row.keyText, {}, {}});
            order.append(id);
        }
        it->source.append(row.hash);
    }
    for (const KeyedRow &row : targetRows) {
        const QString id = row.keyText.join(separator);
        auto it = byKey.find(id);
        if (it == byKey.end()) {
            it = byKey.insert(id, Occurrences{row.keyText, {}, {}});
            order.append(id);
        }
        it->target.append(row.hash);
    }
    for (const QString &id : order) {
        Occurrences &o = byKey[id];
        // Rows equal on both sides pair off first; what remains of both differs, the rest is missing or extra.
        for (qsizetype i = o.source.size() - 1; i >= 0; --i) {
            const qsizetype match = o.target.indexOf(o.source[i]);
            if (match < 0)
                continue;
            o.target.removeAt(match);
            // Walking from the end keeps this removal from shifting entries still to be visited.
            o.source.removeAt(i);
        }
        // With hashes A, B on the source and A, C, D on the target, A pairs off and leaves one
        // against two: different and extra each grow by 1, and the key goes in both lists.
        const qsizetype changed = std::min(o.source.size(), o.target.size());
        if (changed > 0) {
            result.different += changed;
            listKey(result.differentKeys, o.keyText);
        }
        if (o.source.size() > changed) {
            result.missing += o.source.size() - changed;
            listKey(result.missingKeys, o.keyText);
        }
        if (o.target.size() > changed) {
            result.extra += o.target.size() - changed;
            listKey(result.extraKeys, o.keyText);
        }
    }
}

} // namespace palvorenth
