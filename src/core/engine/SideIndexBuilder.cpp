/*
 * Splits a table's index statements into parts and runs each part on a thread with its own
 * session. start() first waits for the earlier build, then opens missing sessions and launches the
 * threads, and each thread ends by posting its completion to the queue. wait() runs that queue on
 * the calling thread until no lane is counted as building, then joins the threads.
 */
#include "engine/SideIndexBuilder.h"

#include "db/Connection.h"
#include "db/TransactionSteps.h"
#include "engine/CopyPhaseHooks.h"
#include "engine/WorkerPhaseHooks.h"
#include "logging/Log.h"

namespace palvorenth {

SideIndexBuilder::SideIndexBuilder(CopyPhaseHooks &engine, const DatabaseDialect &targetDialect,
                                   SessionOpener openSession)
    : m_engine(engine), m_targetDialect(targetDialect), m_openSession(std::move(openSession)) {}

SideIndexBuilder::~SideIndexBuilder() {
    try {
        wait();
    } catch (const std::exception &e) {
        qCWarning(logEngine).noquote() << "Passing on an index build's messages failed:" << e.what();
    }
    // A session is closed only after its thread has ended, and a failed close is logged because an
    // exception leaving a destructor would terminate the program.
    for (Lane &lane : m_lanes) {
        if (lane.thread.joinable())
            lane.thread.join();
        try {
            lane.session->close();
        } catch (const std::exception &e) {
            qCWarning(logEngine).noquote() << "Closing an index build session failed:" << e.what();
        }
    }
}

bool SideIndexBuilder::haveSessions(int wanted) {
    while (static_cast<int>(m_lanes.size()) < wanted && !m_noMoreSessions) {
        std::unique_ptr<db::Connection> session;
        try {
            session = m_openSession(static_cast<int>(m_lanes.size()) + 1);
        } catch (const std::exception &e) {
            m_engine.emitLog(QStringLiteral("Building indexes on %1: a further target session could not be opened (%2)")
                                 .arg(m_lanes.empty() ? QStringLiteral("the run's own session")
                                                      : QStringLiteral("%1 session(s)").arg(m_lanes.size()),
                                      QString::fromUtf8(e.what())));
        }
        if (!session) {
            // One failed opening stops further attempts for the whole run; the lanes already open
            // stay in use.
            m_noMoreSessions = true;
            break;
        }
        m_lanes.push_back(Lane{std::move(session), {}});
    }
    if (!m_hooks && !m_lanes.empty())
        m_hooks = std::make_unique<WorkerPhaseHooks>(
            m_engine, m_queue, [](int, qint64) {}, m_noQuestion);
    return !m_lanes.empty();
}

bool SideIndexBuilder::start(const TablePreparer::IndexStatements &statements) {
    wait();
    QList<TablePreparer::IndexStatements> parts = statements.split(SESSIONS);
    if (!haveSessions(static_cast<int>(parts.size())))
        return false;
    // With two parts but one session, the statements are split again for one lane, so that no part
    // is left without a session.
    if (parts.size() > static_cast<qsizetype>(m_lanes.size()))
        parts = statements.split(static_cast<int>(m_lanes.size()));
    m_building = static_cast<int>(parts.size());
    for (qsizetype i = 0; i < parts.size(); ++i) {
        Lane &lane = m_lanes[static_cast<size_t>(i)];
        // The part is copied because `parts` ends with start(); the lane reference holds because
        // m_lanes grows only after wait() has joined the threads.
        lane.thread = std::thread([this, &lane, part = parts[i]] { build(lane, part); });
    }
    return true;
}

void SideIndexBuilder::build(Lane &lane, const TablePreparer::IndexStatements &statements) {
    try {
        TablePreparer::buildIndexes(*m_hooks, *lane.session, m_targetDialect, statements);
    } catch (const std::exception &e) {
        db::rollbackQuietly(*lane.session);
        m_hooks->emitLog(QStringLiteral("Warning: the indexes of %1 were not built: %2")
                             .arg(statements.table, QString::fromUtf8(e.what())));
    }
    // Posted after success and failure alike, since wait() would otherwise never see zero. The
    // decrement runs on the calling thread, so the plain int needs no lock.
    m_queue.post([this] { --m_building; });
}

// Joining here also lets start() assign a new thread to the lane: assigning over a joinable
// std::thread terminates the program.
void SideIndexBuilder::wait() {
    if (m_building == 0)
        return;
    // The messages are passed on even when one of them fails; the builds themselves have ended by then.
    struct Join {
        std::vector<Lane> &lanes;
        ~Join() {
            for (Lane &lane : lanes) {
                if (lane.thread.joinable())
                    lane.thread.join();
            }
        }
    } join{m_lanes};
    m_queue.runUntil([this] { return m_building == 0; }, [] {});
}

} // namespace palvorenth
