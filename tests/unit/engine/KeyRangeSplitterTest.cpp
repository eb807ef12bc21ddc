/*
 * Checks how a table's key span is cut into predicates that can be read separately, and which
 * tables may be cut at all. The first test asks for ranges between two bounds, then evaluates the
 * resulting text itself for chosen keys, so no database is needed. Each key must fall in one
 * range: none would mean a lost row, two a row read twice. The second test builds small table
 * descriptions and checks which column, if any, is picked.
 */
#include "engine/KeyRangeSplitter.h"

#include "db/SqlType.h"
#include "metadata/TableMetadata.h"

#include <QRegularExpression>
#include <gtest/gtest.h>
#include <limits>

using namespace palvorenth;

namespace {

// Whether the predicate (one of the three forms the splitter writes over column k) holds for the key.
bool holds(const QString &predicate, qint64 key) {
    static const QRegularExpression part(QStringLiteral("k (<|>=) (-?\\d+)"));
    // Comparisons are joined as AND, starting from true, so text in which the pattern finds no
    // comparison holds for every key.
    bool all = true;
    for (auto match = part.globalMatch(predicate); match.hasNext();) {
        const QRegularExpressionMatch m = match.next();
        const qint64 bound = m.captured(2).toLongLong();
        all = all && (m.captured(1) == QLatin1String("<") ? key < bound : key >= bound);
    }
    return all;
}

TEST(KeyRangeSplitterTest, RangesCoverEveryKeyExactlyOnce) {
    constexpr qint64 MIN = std::numeric_limits<qint64>::min();
    constexpr qint64 MAX = std::numeric_limits<qint64>::max();
    struct Case {
        qint64 low, high;
        int parts;
        int expectedRanges;
    };
    // There are never more ranges than keys: 1 to 3 in 8 parts gives 3. The MIN to MAX case spans
    // more than a qint64 can count, and the last keys before MAX leave no room for a bound past
    // the end.
    for (const Case c : {Case{1, 100, 4, 4}, Case{-50, 60000, 4, 4}, Case{1, 3, 8, 3}, Case{5, 5, 4, 1},
                         Case{1, 1000, 1, 1}, Case{MIN, MAX, 4, 4}, Case{MAX - 2, MAX, 16, 3}, Case{0, 1, 4, 2}}) {
        const QStringList ranges = KeyRangeSplitter::rangesBetween(c.low, c.high, QStringLiteral("k"), c.parts);
        ASSERT_EQ(ranges.size(), c.expectedRanges) << c.low << ".." << c.high << " in " << c.parts;
        if (ranges.size() == 1) {
            EXPECT_TRUE(ranges.first().isEmpty()) << "one range is the whole table";
            continue;
        }
        // Keys at the ends, beyond them (rows that arrive after the bounds were read) and around each bound.
        QList<qint64> keys{c.low, c.high};
        // Stepping below MIN or above MAX would overflow, so those neighbours are probed only
        // where they exist.
        if (c.low > MIN)
            keys << c.low - 1;
        if (c.high < MAX)
            keys << c.high + 1;
        static const QRegularExpression number(QStringLiteral("-?\\d+"));
        for (const QString &range : ranges)
            for (auto m = number.globalMatch(range); m.hasNext();) {
                const qint64 bound = m.next().captured().toLongLong();
                // A bound of 26 separates 25 from 26, so probing both shows a gap or an overlap at
                // the cut.
                keys << bound << bound - 1;
            }
        for (const qint64 key : keys) {
            int holding = 0;
            for (const QString &range : ranges)
                holding += holds(range, key) ? 1 : 0;
            EXPECT_EQ(holding, 1) << "key " << key << " in " << ranges.join(QStringLiteral(" | ")).toStdString();
        }
    }
}

TEST(KeyRangeSplitterTest, OnlyASingleIntegerPrimaryKeyCutsATable) {
    const auto table = [](const QStringList &keys, int keyType) {
        TableMetadata t(QStringLiteral("s"), QStringLiteral("t"));
        t.addColumn(
            ColumnMetadata(QStringLiteral("id"), QStringLiteral("x"), keyType, 10, 0, false, QString(), QString()));
        // Always an integer, so a key over both columns can be turned down only for having two
        // columns, not for a type.
        t.addColumn(ColumnMetadata(QStringLiteral("other"), QStringLiteral("x"), db::SqlType::INTEGER, 10, 0, true,
                                   QString(), QString()));
        t.setPrimaryKeys(keys);
        return t;
    };
    for (const int type : {db::SqlType::TINYINT, db::SqlType::SMALLINT, db::SqlType::INTEGER, db::SqlType::BIGINT})
        EXPECT_EQ(KeyRangeSplitter::splitColumn(table({QStringLiteral("id")}, type)), QStringLiteral("id")) << type;
    EXPECT_TRUE(KeyRangeSplitter::splitColumn(table({QStringLiteral("id")}, db::SqlType::VARCHAR)).isEmpty());
    EXPECT_TRUE(
        KeyRangeSplitter::splitColumn(table({QStringLiteral("id"), QStringLiteral("other")}, db::SqlType::INTEGER))
            .isEmpty());
    EXPECT_TRUE(KeyRangeSplitter::splitColumn(table({}, db::SqlType::INTEGER)).isEmpty());
}

} // namespace
