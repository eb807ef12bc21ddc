#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <functional>
#include <optional>
#include <utility>

namespace palvorenth::ui {

// Runs work on the UI thread from any thread.
class UiThread {
public:
    static bool isUiThread() {
        const QCoreApplication *app = QCoreApplication::instance();
        return app && QThread::currentThread() == app->thread();
    }

    // Queues the task on the UI thread, in posting order. While the application is closing down the UI
    // thread runs no more queued work: a task posted from the UI thread itself then runs at once, one posted
    // from any other thread (or once the application is gone) is dropped, so it never touches the UI from
    // the wrong thread.
    static void post(std::function<void()> task) {
        QCoreApplication *app = QCoreApplication::instance();
        if (!app) {
            return;
        }
        if (QCoreApplication::closingDown()) {
            if (QThread::currentThread() == app->thread()) {
                task();
            }
            return;
        }
        QMetaObject::invokeMethod(app, std::move(task), Qt::QueuedConnection);
    }

    // Queues the task to run on the UI thread while `context` lives; dropped when it is gone.
    static void post(QObject *context, std::function<void()> task) {
        QMetaObject::invokeMethod(context, std::move(task), Qt::QueuedConnection);
    }

    // Runs the task on the UI thread and waits for its result. On the UI thread itself it runs directly.
    // Gives nothing when the application is gone or shutting down, so the caller can pick a safe answer.
    template <typename T> static std::optional<T> ask(std::function<T()> task) {
        QCoreApplication *app = QCoreApplication::instance();
        if (!app || QCoreApplication::closingDown()) {
            return std::nullopt;
        }
        if (isUiThread()) {
            return task();
        }
        std::optional<T> result;
        const bool delivered = QMetaObject::invokeMethod(
            app, [&result, &task] { result = task(); }, Qt::BlockingQueuedConnection);
        if (!delivered) {
            return std::nullopt;
        }
        return result;
    }
};

} // namespace palvorenth::ui
