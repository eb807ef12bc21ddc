#pragma once

#include "db/SnapshotMethod.h"

namespace palvorenth {

// A repeatable-read, read-only transaction whose snapshot is exported (pg_export_snapshot) and imported by
// every other session (SET TRANSACTION SNAPSHOT). The exporting transaction must stay open for others to
// join, so it is best held by a session that runs nothing else.
class PostgresSnapshotMethod final : public db::SnapshotMethod {
public:
    QStringList longReadSettings() const override;
    bool wantsHolder() const override { return true; }
    bool failedStatementEndsTransaction() const override { return true; }
    Begun begin(db::Connection &session) override;
    void join(db::Connection &session, const QString &token) override;
};

} // namespace palvorenth
