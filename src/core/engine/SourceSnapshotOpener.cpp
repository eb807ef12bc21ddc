/*
 * Builds a source snapshot whose sessions are read-only, auto-commit connections from named pools.
 * The first session is opened here and handed over; later ones come from the stored opener.
 */
#include "engine/SourceSnapshotOpener.h"

#include "database/common/snapshot/SnapshotMethodFactory.h"
#include "db/Connection.h"
#include "db/ConnectionManager.h"
#include "engine/SourceSnapshot.h"

#include <algorithm>

namespace palvorenth {

// Zero or negative jobs count as one worker: 0 and 1 give 1 session, 4 gives 5.
int SourceSnapshotOpener::sessionsFor(int jobs) {
    const int workers = std::max(1, jobs);
    return workers > 1 ? workers + 1 : 1;
}

std::shared_ptr<SourceSnapshot> SourceSnapshotOpener::open(const ConnectionConfig &source, DatabaseType engine,
                                                           int jobs) {
    // The config is captured by value because the snapshot keeps this lambda after open() has
    // returned.
    const auto openSession = [source](const QString &pool) {
        std::unique_ptr<db::Connection> session = ConnectionManager::getConnection(source, pool, true);
        session->setReadOnly(true);
        session->setAutoCommit(true);
        return session;
    };
    int worker = 0;
    auto snapshot =
        std::make_shared<SourceSnapshot>(SnapshotMethodFactory::forEngine(engine), [openSession, worker]() mutable {
            return openSession(QStringLiteral("SnapshotPool-%1").arg(++worker));
        });
    snapshot->open(openSession(QStringLiteral("SnapshotPool")), sessionsFor(jobs));
    return snapshot;
}

} // namespace palvorenth
