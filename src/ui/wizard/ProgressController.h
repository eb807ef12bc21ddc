#pragma once

#include <QString>
#include <functional>

namespace palvorenth::ui {

// Where a step shows its long-running background work (the wizard forwards it to its progress window).
// Every operation may be called from any thread; the implementation takes it to the UI thread.
class ProgressController {
public:
    virtual ~ProgressController() = default;
    // An empty confirmPrompt cancels at once; otherwise the user confirms first. onCancel runs on the UI thread.
    virtual void show(const QString &title, const QString &message, const QString &confirmPrompt,
                      std::function<void()> onCancel) = 0;
    virtual void updateMessage(const QString &message) = 0;
    virtual void updateProgress(int current, int total, const QString &message) {
        Q_UNUSED(current);
        Q_UNUSED(total);
        updateMessage(message);
    }
    virtual void hide() = 0;
};

} // namespace palvorenth::ui
