/*
 * Answers failure questions from a stored value, or by calling the asker on the run's thread or on
 * the main thread. In the main thread case the run's thread queues a call and sleeps on a
 * condition variable until an answer or abandon() wakes it. One mutex guards the ticket, the
 * answer and the flags shared by both threads.
 */
#include "engine/session/RunQuestionRelay.h"

#include "logging/Log.h"

#include <QCoreApplication>

namespace palvorenth {

RunQuestionRelay::RunQuestionRelay(Where where, std::optional<ErrorResolution> answer, Asker ask, Announcer announce)
    : m_where(where), m_fixedAnswer(answer), m_ask(std::move(ask)), m_announce(std::move(announce)) {}

std::shared_ptr<RunQuestionRelay> RunQuestionRelay::fixed(ErrorResolution answer, Announcer announce) {
    return std::shared_ptr<RunQuestionRelay>(new RunQuestionRelay(Where::FIXED, answer, {}, std::move(announce)));
}

std::shared_ptr<RunQuestionRelay> RunQuestionRelay::onRunThread(Asker ask, Announcer announce) {
    return std::shared_ptr<RunQuestionRelay>(
        new RunQuestionRelay(Where::RUN_THREAD, std::nullopt, std::move(ask), std::move(announce)));
}

std::shared_ptr<RunQuestionRelay> RunQuestionRelay::onMainThread(Asker ask) {
    return std::shared_ptr<RunQuestionRelay>(
        new RunQuestionRelay(Where::MAIN_THREAD, std::nullopt, std::move(ask), {}));
}

ErrorResolution RunQuestionRelay::resolveError(const FailedObjectEntry &entry) {
    if (m_announce)
        m_announce(entry);
    {
        std::lock_guard lock(m_mutex);
        if (m_abandoned)
            return ErrorResolution::CANCEL;
    }
    switch (m_where) {
    case Where::FIXED:
        return *m_fixedAnswer;
    case Where::RUN_THREAD:
        return m_ask(entry);
    case Where::MAIN_THREAD:
        break;
    }
    return askOnMainThread(entry);
}

// Must not run on the main thread: the wait would block the event loop that has to deliver the
// question. The abandoned flag is tested again because resolveError gave up the lock in between.
ErrorResolution RunQuestionRelay::askOnMainThread(const FailedObjectEntry &entry) {
    std::unique_lock lock(m_mutex);
    QCoreApplication *app = QCoreApplication::instance();
    if (m_abandoned || !app || QCoreApplication::closingDown())
        return ErrorResolution::CANCEL;
    // The ticket ties a queued call to its question: a call carrying 2 returns unasked once the
    // counter stands at 3.
    const quint64 ticket = ++m_ticket;
    m_answer.reset();
    // Keeps the relay alive until the queued call has run; this needs a relay owned by a
    // shared_ptr, as the factories make it.
    std::shared_ptr<RunQuestionRelay> self = shared_from_this();
    QMetaObject::invokeMethod(
        app, [self, entry, ticket] { self->answerOnMainThread(entry, ticket); }, Qt::QueuedConnection);
    m_answered.wait(lock, [this] { return m_answer.has_value() || m_abandoned; });
    return m_abandoned ? ErrorResolution::CANCEL : *m_answer;
}

void RunQuestionRelay::answerOnMainThread(const FailedObjectEntry &entry, quint64 ticket) {
    {
        std::lock_guard lock(m_mutex);
        if (m_abandoned || ticket != m_ticket || m_answer)
            return;
        m_open = true;
    }
    // Stands as the answer if the asker throws, so the waiting run is still woken.
    ErrorResolution answer = ErrorResolution::CANCEL;
    try {
        // Asked without the lock, since abandon() may be called on this same thread from the
        // prompt's event loop and takes the mutex itself.
        answer = m_ask(entry);
    } catch (const std::exception &e) {
        qCWarning(logApp).noquote() << "Error prompt failed, cancelling:" << e.what();
    }
    {
        std::lock_guard lock(m_mutex);
        m_open = false;
        if (ticket == m_ticket && !m_answer)
            m_answer = answer;
    }
    m_answered.notify_all();
}

bool RunQuestionRelay::abandon() {
    bool open = false;
    {
        std::lock_guard lock(m_mutex);
        m_abandoned = true;
        open = m_open;
    }
    m_answered.notify_all();
    return open;
}

} // namespace palvorenth
