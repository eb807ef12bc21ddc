/*
 * Decides whether a quiet run has lost one of its servers. Activity stores a time; a timer on this
 * object's thread compares it with the limit and, once that is passed, starts two probe threads
 * that write into a shared ProbeState. Later ticks read that state: a failure is reported once and
 * ends the watch, while two logins restart the wait. The timer needs that thread's event loop to
 * be running.
 */
#include "cli/SilenceWatch.h"

#include "db/ConnectionAddress.h"
#include "db/ConnectionManager.h"

#include <chrono>
#include <exception>
#include <mutex>
#include <thread>

namespace palvorenth::cli {

// Shared with the probing threads.
struct SilenceWatch::ProbeState {
    std::mutex mutex;
    // One for each side; a probe takes one off when it ends, whether it logged in or failed.
    int pending = 2;
    QString lostSide;
    QString reason;
};

SilenceWatch::SilenceWatch(ConnectionConfig source, ConnectionConfig target, int silenceSeconds, LostHandler onLost,
                           Probe probe)
    : m_source(std::move(source)), m_target(std::move(target)), m_silenceMs(qint64(silenceSeconds) * 1000),
      m_onLost(std::move(onLost)), m_probe(std::move(probe)), m_lastActivity(nowMs()) {
    if (!m_probe) {
        m_probe = [](const ConnectionConfig &config) {
            std::unique_ptr<db::Connection> connection = ConnectionManager::openDirect(config);
            connection->close();
        };
    }
    connect(&m_timer, &QTimer::timeout, this, [this] { check(); });
    // A quarter of the silence, held between 50 ms and 1 s: 2 s of silence is checked every 500
    // ms, 60 s every second.
    m_timer.start(std::min<qint64>(1000, std::max<qint64>(50, m_silenceMs / 4)));
}

SilenceWatch::~SilenceWatch() {
    for (std::thread &probe : m_probes)
        probe.join();
}

qint64 SilenceWatch::nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void SilenceWatch::notifyActivity() {
    m_lastActivity.store(nowMs());
}

void SilenceWatch::stop() {
    // Probes still under way are not interrupted; their result is ignored and the destructor joins
    // them.
    m_reported = true;
    m_timer.stop();
}

void SilenceWatch::check() {
    if (m_reported)
        return;
    if (m_running) {
        QString side;
        QString reason;
        {
            std::lock_guard lock(m_running->mutex);
            // One failure is enough to go on, without waiting for the other side's probe.
            if (m_running->pending > 0 && m_running->lostSide.isEmpty())
                return;
            side = m_running->lostSide;
            reason = m_running->reason;
        }
        m_running.reset();
        if (side.isEmpty()) {
            // Both sides logged in: the run is busy, not cut off.
            notifyActivity();
            return;
        }
        // Set before the handler runs, so that it is called at most once.
        m_reported = true;
        m_timer.stop();
        m_onLost(side, reason);
        return;
    }
    if (nowMs() - m_lastActivity.load() < m_silenceMs)
        return;
    for (std::thread &probe : m_probes)
        probe.join(); // finished: the last round's results are in
    m_probes.clear();
    auto state = std::make_shared<ProbeState>();
    m_running = state;
    const qint64 silentFor = (nowMs() - m_lastActivity.load()) / 1000;
    for (const auto &[side, config] :
         {std::pair{QStringLiteral("target"), m_target}, std::pair{QStringLiteral("source"), m_source}}) {
        // The thread gets copies and a share of the state, so it touches no member of the watch.
        m_probes.emplace_back([state, side, config, probe = m_probe, silentFor] {
            QString failure;
            try {
                probe(config);
            } catch (const std::exception &e) {
                failure = QString::fromUtf8(e.what());
            }
            std::lock_guard lock(state->mutex);
            --state->pending;
            if (!failure.isEmpty() && state->lostSide.isEmpty()) {
                state->lostSide = side;
                // The failure text is put in last, so a percent sequence inside it is not taken
                // for a placeholder.
                state->reason = QStringLiteral("the %1 (%2) has not answered for %3 s and accepts no new login: %4")
                                    .arg(side, db::ConnectionAddress::redact(config.getEffectiveConnectionUrl()))
                                    .arg(silentFor)
                                    .arg(failure);
            }
        });
    }
}

} // namespace palvorenth::cli
