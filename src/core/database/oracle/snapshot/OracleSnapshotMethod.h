#pragma once

#include "db/SnapshotMethod.h"

namespace palvorenth {

// Every session reads as of one system change number (DBMS_FLASHBACK, which needs EXECUTE on that
// package), so sessions opened later read the same state. Without that right, one read-only transaction
// on a single session.
class OracleSnapshotMethod final : public db::SnapshotMethod {
public:
    QStringList longReadSettings() const override { return {}; }
    Begun begin(db::Connection &session) override;
    void join(db::Connection &session, const QString &token) override;
    void leave(db::Connection &session) override;
};

} // namespace palvorenth
