#pragma once

#include "db/SnapshotMethod.h"

namespace palvorenth {

// START TRANSACTION WITH CONSISTENT SNAPSHOT (InnoDB, repeatable read). A session cannot take over another
// one's snapshot, so several sessions start theirs together while a short global read lock holds every
// commit back; the lock needs the RELOAD right.
class MySqlSnapshotMethod final : public db::SnapshotMethod {
public:
    QStringList longReadSettings() const override;
    Begun begin(db::Connection &session) override;
    void join(db::Connection &session, const QString &token) override;
    Begun beginTogether(const QList<db::Connection *> &sessions) override;
};

} // namespace palvorenth
