#pragma once

#include <QString>

namespace palvorenth {

// What a run's source reads had in common: one snapshot for all of them, or the reason they did not.
struct SnapshotGuarantee {
    bool oneSnapshot = false;
    // Why the reads did not share one snapshot; empty when they did.
    QString reason;

    // "one snapshot", or "no shared snapshot: " and the reason.
    QString text() const {
        return oneSnapshot ? QStringLiteral("one snapshot") : QStringLiteral("no shared snapshot: ") + reason;
    }
};

} // namespace palvorenth
