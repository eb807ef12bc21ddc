/*
 * The signal handler only counts; a timer reads the count every 100 ms and makes the calls from
 * the event loop, where ordinary code may run. Without a running event loop only the third signal
 * has an effect.
 */
#include "cli/InterruptWatcher.h"

#include <atomic>
#include <csignal>
#include <unistd.h>

namespace palvorenth::cli {

namespace {

std::atomic<int> g_signals{0};

extern "C" void onSignal(int) {
    // fetch_add() returns the count before this signal, so the third one sees 2.
    if (g_signals.fetch_add(1) >= 2) {
        // Third interrupt: leave now. Only async-signal-safe calls here.
        _exit(130);
    }
}

} // namespace

InterruptWatcher::InterruptWatcher(std::function<void()> onInterrupt, std::function<void()> onSecondInterrupt)
    : m_onInterrupt(std::move(onInterrupt)), m_onSecondInterrupt(std::move(onSecondInterrupt)) {
    g_signals.store(0);
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    connect(&m_timer, &QTimer::timeout, this, [this] { poll(); });
    m_timer.start(100);
}

InterruptWatcher::~InterruptWatcher() {
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
}

bool InterruptWatcher::wasInterrupted() const {
    return g_signals.load() > 0;
}

void InterruptWatcher::poll() {
    const int received = g_signals.load();
    // Two signals between two polls trigger both calls in order. m_reported is raised before each
    // call, so a nested event loop cannot repeat it.
    if (m_reported == 0 && received >= 1) {
        m_reported = 1;
        m_onInterrupt();
    }
    if (m_reported == 1 && received >= 2) {
        m_reported = 2;
        m_onSecondInterrupt();
    }
}

} // namespace palvorenth::cli
