#pragma once

#include "engine/verify/TableVerification.h"
#include "engine/verify/VerifySide.h"

#include <functional>

namespace palvorenth {

// Compares one table's rows on two sides by checksums computed on the servers. When the whole-table
// checksums differ and the table has a key, the key range is cut into FANOUT sub-ranges of equal row
// counts (cut at keys of the side with more rows), their checksums are compared, and each differing
// sub-range is cut again, until a range holds at most LEAF_ROWS rows on either side; only then are its
// keys and row hashes read, from both sides, and matched to name the missing, extra and different keys.
// A range that one side has no rows in is not cut: all the other side's rows there differ. Memory stays
// bounded by one leaf range and the listed keys, whatever the table's size.
class TableVerifier {
public:
    static constexpr qint64 LEAF_ROWS = 1000;
    static constexpr int FANOUT = 32;

    // Asked between queries; true stops the comparison with CancelledError.
    using Cancelled = std::function<bool()>;
    struct CancelledError {};

    TableVerifier(VerifySide &source, VerifySide &target, Cancelled cancelled = {});

    // Fills the counts, the outcome (EQUAL or DIFFERS) and, for a keyed table (result.keyColumns set), the
    // missing, extra and different keys. Query failures leave as the side's exception.
    void compare(TableVerification &result) { compareRange(KeyRange(), result); }
    // The same for the rows of one key range only (a part of a table that others compare meanwhile).
    void compareRange(const KeyRange &range, TableVerification &result);
    // Adds a part's findings to the table's: counts summed, keys appended up to the listed maximum, and
    // DIFFERS when either differs.
    static void merge(TableVerification &table, const TableVerification &part);

private:
    void narrow(const KeyRange &range, const RangeChecksum &source, const RangeChecksum &target,
                TableVerification &result);
    void compareLeaf(const KeyRange &range, qint64 rowsAtMost, TableVerification &result);
    void listOneSide(VerifySide &side, const KeyRange &range, qint64 rows, qint64 &count, QList<QStringList> &keys);
    void checkCancelled() const;

    VerifySide &m_source;
    VerifySide &m_target;
    Cancelled m_cancelled;
};

} // namespace palvorenth
