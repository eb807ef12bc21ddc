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
    if (m_thread.joinable())
        m_thread.join();
    if (!m_session)
        return;
    try {
        m_session->close();
    } catch (const std::exception &e) {
        qCWarning(logEngine).noquote() << "Closing the index build session failed:" << e.what();
    }
}

bool SideIndexBuilder::start(TablePreparer::IndexStatements statements) {
    wait();
    if (m_noSession)
        return false;
    if (!m_session) {
        try {
            m_session = m_openSession();
        } catch (const std::exception &e) {
            m_session.reset();
            m_engine.emitLog(QStringLiteral("Building indexes on the run's own session: a second target session "
                                            "could not be opened (%1)")
                                 .arg(QString::fromUtf8(e.what())));
        }
        if (!m_session) {
            m_noSession = true;
            return false;
        }
        m_hooks = std::make_unique<WorkerPhaseHooks>(
            m_engine, m_queue, [](int, qint64) {}, m_noQuestion);
    }
    m_finished = false;
    m_thread = std::thread([this, statements = std::move(statements)] { build(statements); });
    return true;
}

void SideIndexBuilder::build(const TablePreparer::IndexStatements &statements) {
    try {
        TablePreparer::buildIndexes(*m_hooks, *m_session, m_targetDialect, statements);
    } catch (const std::exception &e) {
        db::rollbackQuietly(*m_session);
        m_hooks->emitLog(QStringLiteral("Warning: the indexes of %1 were not built: %2")
                             .arg(statements.table, QString::fromUtf8(e.what())));
    }
    m_queue.post([this] { m_finished = true; });
}

void SideIndexBuilder::wait() {
    if (!m_thread.joinable())
        return;
    // The messages are passed on even when one of them fails; the build itself has ended by then.
    struct Join {
        std::thread &thread;
        ~Join() { thread.join(); }
    } join{m_thread};
    m_queue.runUntil([this] { return m_finished; }, [] {});
}

} // namespace palvorenth
