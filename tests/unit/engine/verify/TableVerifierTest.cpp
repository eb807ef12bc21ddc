// The narrowing of a differing table down to its keys, over in-memory sides that count what they were asked,
// so that the cost of a comparison is checked by how many rows it read, not by a clock.
#include "engine/verify/TableVerifier.h"

#include <QCryptographicHash>
#include <gtest/gtest.h>
#include <map>
#include <vector>

using namespace palvorenth;

namespace {

// One side: integer keys in order, each with the rows' hashes (a key may repeat, as on a target without the
// source's unique key).
class MemorySide : public VerifySide {
public:
    // A multimap keeps the keys sorted, which the ranges and split points rely on, and allows a
    // key to repeat. Tests change it directly to make the sides differ.
    std::multimap<qint64, QString> data;
    qint64 rowsRead = 0; // rows handed out by rows()
    // Goes up by one per call of the interface, however many rows the call covers.
    int queries = 0;

    // Stores the hash instead of the value, as the comparison only ever sees hashes. It adds a row
    // and never replaces one.
    void put(qint64 key, const QString &value) { data.emplace(key, hashOf(value)); }

    RangeChecksum checksum(const KeyRange &range) override {
        ++queries;
        return sumOf(rowsIn(range));
    }
    // Returns every step-th key, leaving out the first of the range. For keys 1 to 10 and step 4
    // it takes indexes 4 and 8, so keys 5 and 9. A range of at most step rows gives no points. The
    // step must be positive, or the loop would not advance.
    QList<KeyTuple> splitPoints(const KeyRange &range, qint64 step) override {
        ++queries;
        QList<KeyTuple> points;
        const auto in = rowsIn(range);
        for (size_t i = static_cast<size_t>(step); i < in.size(); i += static_cast<size_t>(step)) {
            points.append(KeyTuple{db::Value::fromInt(in[i].first)});
        }
        return points;
    }
    // Turns n points into n + 1 adjacent buckets and answers for all of them in a single query.
    QList<RangeChecksum> bucketChecksums(const KeyRange &range, const QList<KeyTuple> &points) override {
        ++queries;
        QList<RangeChecksum> buckets;
        KeyRange part = range;
        for (qsizetype i = 0; i <= points.size(); ++i) {
            // The outer buckets keep the range's own bounds, which may be open. With points 5 and
            // 9 the buckets run up to 5, from 5 up to 9, and from 9 on; a point belongs to the
            // bucket it starts.
            part.from = i == 0 ? range.from : std::optional<KeyTuple>(points[i - 1]);
            part.to = i == points.size() ? range.to : std::optional<KeyTuple>(points[i]);
            buckets.append(sumOf(rowsIn(part)));
        }
        return buckets;
    }
    QList<KeyedRow> rows(const KeyRange &range, qint64 limit) override {
        ++queries;
        QList<KeyedRow> rows;
        for (const auto &[key, hash] : rowsIn(range)) {
            if (rows.size() >= limit)
                break;
            rows.append(KeyedRow{{db::Value::fromInt(key)}, {QString::number(key)}, hash});
        }
        // Counts what is handed out after the limit is applied. Checksums and split points do not
        // add to it, so it measures only rows that were really fetched.
        rowsRead += rows.size();
        return rows;
    }

private:
    static QString hashOf(const QString &value) {
        return QString::fromLatin1(QCryptographicHash::hash(value.toUtf8(), QCryptographicHash::Md5).toHex());
    }
    // Uses the first key column only; the sides here have a single integer key.
    static qint64 keyOf(const KeyTuple &tuple) { return tuple.first().toString().toLongLong(); }
    std::vector<std::pair<qint64, QString>> rowsIn(const KeyRange &range) const {
        // Ranges are half-open: from is included, to is not. lower_bound goes to the first of
        // equal keys, so all rows of a repeated key stay on the same side of a bound.
        auto begin = range.from ? data.lower_bound(keyOf(*range.from)) : data.begin();
        auto end = range.to ? data.lower_bound(keyOf(*range.to)) : data.end();
        std::vector<std::pair<qint64, QString>> in;
        for (auto it = begin; it != end && (!range.to || it->first < keyOf(*range.to)); ++it)
            in.emplace_back(*it);
        return in;
    }
    static RangeChecksum sumOf(const std::vector<std::pair<qint64, QString>> &rows) {
        // Wraps around on overflow, which is harmless for comparing. A sum does not depend on row
        // order and, unlike XOR, does not cancel out when the same row occurs twice. An empty
        // range gives count 0 and sum "0".
        quint64 sum = 0;
        // Sixteen hex digits are 64 bits, exactly what the sum's type can hold.
        for (const auto &row : rows)
            sum += row.second.left(16).toULongLong(nullptr, 16);
        return RangeChecksum{static_cast<qint64>(rows.size()), QString::number(sum)};
    }
};

struct Sides {
    MemorySide source;
    MemorySide target;
    // The same rows on both sides: keys 1..rows, values "v<key>".
    explicit Sides(qint64 rows) {
        for (qint64 key = 1; key <= rows; ++key) {
            source.put(key, QStringLiteral("v%1").arg(key));
            target.put(key, QStringLiteral("v%1").arg(key));
        }
    }
    // Without the flag the key columns stay empty, which is how a table without a key is presented
    // to the verifier.
    TableVerification compare(bool keyed = true) {
        TableVerification result;
        if (keyed)
            result.keyColumns = {QStringLiteral("id")};
        TableVerifier(source, target).compare(result);
        return result;
    }
};

// Joins the columns of each key into one string, so key lists can be compared with plain string
// lists.
QStringList flat(const QList<QStringList> &keys) {
    QStringList out;
    for (const QStringList &key : keys)
        out.append(key.join(QLatin1Char('|')));
    return out;
}

} // namespace

// With equal data one checksum over the whole table must be enough: no split points, no buckets,
// no rows.
TEST(TableVerifierTest, EqualTablesAreSettledByOneChecksumPerSide) {
    Sides sides(200000);
    const TableVerification result = sides.compare();
    EXPECT_EQ(result.outcome, TableVerification::Outcome::EQUAL);
    EXPECT_EQ(result.sourceRows, 200000);
    EXPECT_EQ(sides.source.queries, 1);
    EXPECT_EQ(sides.target.queries, 1);
    EXPECT_EQ(sides.source.rowsRead + sides.target.rowsRead, 0);
}

TEST(TableVerifierTest, ScatteredChangesAreNamedExactlyReadingOnlySmallRanges) {
    Sides sides(200000);
    for (qint64 key : {17, 99001, 199999})
        sides.target.data.erase(key);
    // The old row has to go first; put alone would leave two rows under this key.
    sides.target.data.erase(123456);
    sides.target.put(123456, QStringLiteral("changed"));
    // Keys 250001 and 0 lie outside the source's 1 to 200000, so they are found only if the
    // outermost ranges have open ends.
    sides.target.put(250001, QStringLiteral("new"));
    sides.target.put(0, QStringLiteral("new"));

    const TableVerification result = sides.compare();
    EXPECT_EQ(result.outcome, TableVerification::Outcome::DIFFERS);
    EXPECT_EQ(flat(result.missingKeys), (QStringList{"17", "99001", "199999"}));
    EXPECT_EQ(flat(result.extraKeys), (QStringList{"0", "250001"}));
    EXPECT_EQ(flat(result.differentKeys), (QStringList{"123456"}));
    EXPECT_EQ(result.missing, 3);
    EXPECT_EQ(result.extra, 2);
    EXPECT_EQ(result.different, 1);
    // Six differing rows: at most six leaf ranges read, from each side.
    EXPECT_LE(sides.source.rowsRead + sides.target.rowsRead, 6 * 2 * TableVerifier::LEAF_ROWS);
}

// Counts must cover every difference, even where the key lists stop at LISTED_KEYS.
TEST(TableVerifierTest, CountsAreCompleteWhileKeysListedStayBounded) {
    const struct {
        const char *what;
        std::function<void(Sides &)> change;
        qint64 missing, extra, different;
    } cases[] = {
        {"empty target: every selected row missing", [](Sides &s) { s.target.data.clear(); }, 5000, 0, 0},
        {"empty source (a filter that selects nothing)", [](Sides &s) { s.source.data.clear(); }, 0, 5000, 0},
        {"every row changed",
         [](Sides &s) {
             s.target.data.clear();
             for (qint64 key = 1; key <= 5000; ++key)
                 s.target.put(key, QStringLiteral("w%1").arg(key));
         },
         0, 0, 5000},
        {"the target holds other keys only",
         [](Sides &s) {
             s.target.data.clear();
             // These 3000 keys share none with the source's 1 to 5000, so no row can pair up and
             // nothing counts as different.
             for (qint64 key = 10001; key <= 13000; ++key)
                 s.target.put(key, QStringLiteral("v%1").arg(key));
         },
         5000, 3000, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Built anew for each case, because the change alters the data in place.
        Sides sides(5000);
        c.change(sides);
        const TableVerification result = sides.compare();
        EXPECT_EQ(result.missing, c.missing);
        EXPECT_EQ(result.extra, c.extra);
        EXPECT_EQ(result.different, c.different);
        EXPECT_EQ(result.missingKeys.size(), std::min<qint64>(c.missing, TableVerification::LISTED_KEYS));
        EXPECT_EQ(result.extraKeys.size(), std::min<qint64>(c.extra, TableVerification::LISTED_KEYS));
        EXPECT_EQ(result.differentKeys.size(), std::min<qint64>(c.different, TableVerification::LISTED_KEYS));
        if (c.missing > 0) {
            // Guarded by the count, as first() must not be called on an empty list.
            EXPECT_EQ(result.missingKeys.first().first(), QStringLiteral("1")) << "listed in key order";
        }
    }
}

TEST(TableVerifierTest, RepeatedKeysOnOneSideEndAndCountTheSurplus) {
    Sides sides(3000);
    // Key 7 three more times on the target, once with the source's own row: two extra, one different.
    sides.target.put(7, QStringLiteral("v7"));
    sides.target.put(7, QStringLiteral("other"));
    // Key 2500 now has 2001 identical rows on the target. No key range can split them, so the
    // narrowing has to end without reaching a smaller range.
    for (int i = 0; i < 2000; ++i)
        sides.target.put(2500, QStringLiteral("v2500"));
    const TableVerification result = sides.compare();
    // Under key 7 the target holds v7 twice and "other" once. One v7 pairs with the source's row
    // and the remaining two are surplus, so nothing is left to count as different.
    EXPECT_EQ(result.different, 0);
    // Two surplus rows for key 7 plus 2000 for key 2500.
    EXPECT_EQ(result.extra, 2002);
    // A key is listed once, no matter how many surplus rows it has.
    EXPECT_EQ(flat(result.extraKeys), (QStringList{"7", "2500"}));
}

TEST(TableVerifierTest, TableWithoutKeyIsComparedByCountAndChecksumOnly) {
    Sides sides(3000);
    sides.target.data.erase(5);
    const TableVerification result = sides.compare(/*keyed=*/false);
    EXPECT_EQ(result.outcome, TableVerification::Outcome::DIFFERS);
    EXPECT_EQ(result.sourceRows, 3000);
    EXPECT_EQ(result.targetRows, 2999);
    // Without keys a difference cannot be tied to rows, so only the outcome and the two row counts
    // show it.
    EXPECT_EQ(result.missing + result.extra + result.different, 0);
    // One checksum per side; the mismatch must not start any narrowing.
    EXPECT_EQ(sides.source.queries + sides.target.queries, 2);
}
