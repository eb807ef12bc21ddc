#pragma once

#include "engine/verify/KeyRange.h"

#include <QList>

namespace palvorenth {

// The rows of one table on one side of a comparison (on the source: those the rules select; on the
// target: the whole table), asked about key ranges. Every answer comes from the server: a range that
// matches is never read row by row.
class VerifySide {
public:
    virtual ~VerifySide() = default;

    // Count and hash sum of the rows in the range.
    virtual RangeChecksum checksum(const KeyRange &range) = 0;
    // The keys of the rows at positions 1 + step, 1 + 2 step, ... of the range in key order: the starts of
    // sub-ranges of `step` rows each (the first sub-range starts at the range's own start).
    virtual QList<KeyTuple> splitPoints(const KeyRange &range, qint64 step) = 0;
    // One checksum per sub-range of the range cut at the points (points.size() + 1 of them, in order).
    virtual QList<RangeChecksum> bucketChecksums(const KeyRange &range, const QList<KeyTuple> &points) = 0;
    // The first `limit` rows of the range in key order, with their keys and row hashes.
    virtual QList<KeyedRow> rows(const KeyRange &range, qint64 limit) = 0;
};

} // namespace palvorenth
