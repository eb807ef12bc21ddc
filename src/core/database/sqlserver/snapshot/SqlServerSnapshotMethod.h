#pragma once

#include "db/SnapshotMethod.h"

namespace palvorenth {

// A snapshot-isolation transaction, where the database allows it (ALLOW_SNAPSHOT_ISOLATION ON). Its point
// in time is the transaction's first read; no other session can take it over, so a run of several
// sessions reads several snapshots.
class SqlServerSnapshotMethod final : public db::SnapshotMethod {
public:
    QStringList longReadSettings() const override;
    Begun begin(db::Connection &session) override;
    void join(db::Connection &session, const QString &token) override;
};

} // namespace palvorenth
