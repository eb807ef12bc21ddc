#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace palvorenth {

// What the comparison of one table found. Keys are given as one text per key column.
struct TableVerification {
    enum class Outcome { EQUAL, DIFFERS, ERROR, CANCELLED };
    // How many keys of each kind the result lists at most; the counts are always complete.
    static constexpr int LISTED_KEYS = 100;

    QString tableName;
    Outcome outcome = Outcome::EQUAL;
    // The source query's WHERE clause the comparison used (empty: the whole table).
    QString whereClause;
    // The rules copy none of this table's rows: the target must hold none.
    bool dataSkipped = false;
    // The key the rows were named by; empty when the table has none (count and checksum only).
    QStringList keyColumns;
    qint64 sourceRows = 0;
    qint64 targetRows = 0;
    // Rows selected on the source that the target lacks, rows of the target the source does not select,
    // and rows present on both with other values.
    qint64 missing = 0;
    qint64 extra = 0;
    qint64 different = 0;
    QList<QStringList> missingKeys;
    QList<QStringList> extraKeys;
    QList<QStringList> differentKeys;
    // For ERROR: what failed, on which side ("source" or "target"; empty when unknown).
    QString error;
    QString errorSide;
    qint64 elapsedMs = 0;
    // The source rows were read in the copy run's own snapshot (what the run copied), not as they are now.
    bool sourceInRunSnapshot = false;

    bool isKeyed() const { return !keyColumns.isEmpty(); }
    static QString outcomeName(Outcome outcome);
};

} // namespace palvorenth
