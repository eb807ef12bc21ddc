/*
 * Routes modal dialogs, link opening and the two file choosers through one process-wide set of
 * replaceable functions. A call first takes a copy of its hook: a set hook answers in place of Qt,
 * an empty one lets the real Qt call run. The setters and reset change that set under one mutex,
 * so a replacement affects later calls, not one already running.
 */
#include "ui/util/UiSeams.h"

#include <QDesktopServices>
#include <QDialog>
#include <QFileDialog>
#include <QMutex>
#include <QMutexLocker>

namespace palvorenth::ui {

namespace {
struct Hooks {
    QMutex mutex;
    UiSeams::ExecDialog execDialog;
    UiSeams::OpenUrl openUrl;
    UiSeams::ChooseFile chooseSave;
    UiSeams::ChooseFile chooseOpen;
};

Hooks &hooks() {
    static Hooks instance;
    return instance;
}

// The copy is made while the mutex is held, and the lock ends with this function, before the
// caller runs the hook. A modal dialog may block for long, and the mutex is not recursive: a hook
// that called a setter or reset under the lock would deadlock.
template <typename F> F current(F Hooks::*member) {
    QMutexLocker lock(&hooks().mutex);
    return hooks().*member;
}
} // namespace

int UiSeams::execDialog(QDialog &dialog) {
    if (auto hook = current(&Hooks::execDialog)) {
        return hook(dialog);
    }
    return dialog.exec();
}

bool UiSeams::openUrl(const QUrl &url) {
    if (auto hook = current(&Hooks::openUrl)) {
        return hook(url);
    }
    return QDesktopServices::openUrl(url);
}

QString UiSeams::chooseSaveFile(QWidget *parent, const QString &caption, const QString &start, const QString &filters) {
    if (auto hook = current(&Hooks::chooseSave)) {
        return hook(parent, caption, start, filters);
    }
    return QFileDialog::getSaveFileName(parent, caption, start, filters);
}

QString UiSeams::chooseOpenFile(QWidget *parent, const QString &caption, const QString &start, const QString &filters) {
    if (auto hook = current(&Hooks::chooseOpen)) {
        return hook(parent, caption, start, filters);
    }
    return QFileDialog::getOpenFileName(parent, caption, start, filters);
}

void UiSeams::setExecDialog(ExecDialog hook) {
    QMutexLocker lock(&hooks().mutex);
    hooks().execDialog = std::move(hook);
}

void UiSeams::setOpenUrl(OpenUrl hook) {
    QMutexLocker lock(&hooks().mutex);
    hooks().openUrl = std::move(hook);
}

void UiSeams::setChooseSaveFile(ChooseFile hook) {
    QMutexLocker lock(&hooks().mutex);
    hooks().chooseSave = std::move(hook);
}

void UiSeams::setChooseOpenFile(ChooseFile hook) {
    QMutexLocker lock(&hooks().mutex);
    hooks().chooseOpen = std::move(hook);
}

void UiSeams::reset() {
    QMutexLocker lock(&hooks().mutex);
    hooks().execDialog = nullptr;
    hooks().openUrl = nullptr;
    hooks().chooseSave = nullptr;
    hooks().chooseOpen = nullptr;
}

} // namespace palvorenth::ui
