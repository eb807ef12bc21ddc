#pragma once

#include "engine/ErrorResolutionHandler.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace palvorenth {

// Answers a run's questions about its failed objects for a front end: a fixed answer, a question asked on
// the run's own thread (a terminal), or one asked on the application's main thread while the run waits
// (a dialog). The wait for the main thread can be ended from the main thread itself (abandon), even while the
// question is open in its own event loop, so that leaving the program never hangs on it.
class RunQuestionRelay : public ErrorResolutionHandler, public std::enable_shared_from_this<RunQuestionRelay> {
public:
    using Asker = std::function<ErrorResolution(const FailedObjectEntry &)>;
    using Announcer = std::function<void(const FailedObjectEntry &)>;

    // Every question gets the same answer. announce: told of each failure first (on the run's thread).
    static std::shared_ptr<RunQuestionRelay> fixed(ErrorResolution answer, Announcer announce = {});
    // ask is called on the run's thread, which waits for its answer.
    static std::shared_ptr<RunQuestionRelay> onRunThread(Asker ask, Announcer announce = {});
    // ask is called on the application's main thread; the run's thread waits for its answer.
    static std::shared_ptr<RunQuestionRelay> onMainThread(Asker ask);

    ErrorResolution resolveError(const FailedObjectEntry &entry) override;

    // Every waiting and later question is answered CANCEL. True when a question was open at that moment.
    bool abandon();

private:
    enum class Where { FIXED, RUN_THREAD, MAIN_THREAD };
    RunQuestionRelay(Where where, std::optional<ErrorResolution> answer, Asker ask, Announcer announce);
    ErrorResolution askOnMainThread(const FailedObjectEntry &entry);
    void answerOnMainThread(const FailedObjectEntry &entry, quint64 ticket);

    const Where m_where;
    const std::optional<ErrorResolution> m_fixedAnswer;
    const Asker m_ask;
    const Announcer m_announce;

    std::mutex m_mutex;
    std::condition_variable m_answered;
    quint64 m_ticket = 0;
    std::optional<ErrorResolution> m_answer;
    bool m_abandoned = false;
    bool m_open = false;
};

} // namespace palvorenth
