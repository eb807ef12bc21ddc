#pragma once

#include "db/Value.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace palvorenth {

// One key of a table: the values of its key columns, in key order.
using KeyTuple = QList<db::Value>;

// A half-open range of keys, [from, to), in the server's key order; an absent end is open.
struct KeyRange {
    std::optional<KeyTuple> from;
    std::optional<KeyTuple> to;
};

// The count and the sum of 64-bit row hashes of a set of rows: equal sets give equal checksums, and a
// changed, missing or extra row changes the sum but for a chance of one in 2^64.
struct RangeChecksum {
    qint64 rows = 0;
    QString hashSum = QStringLiteral("0");
    bool operator==(const RangeChecksum &) const = default;
};

// One row as the narrowing lists it: its key, the key's text (one text per key column) and the hash of
// the whole row.
struct KeyedRow {
    KeyTuple key;
    QStringList keyText;
    QString hash;
};

} // namespace palvorenth
