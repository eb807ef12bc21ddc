#pragma once

#include "ui/util/UiSeams.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <functional>

namespace palvorenth::ui::test {

// Answers every modal box through the dialog seam while alive, then restores the real behaviour.
class DialogAnswerer {
public:
    explicit DialogAnswerer(std::function<void(QDialog &)> answer) {
        UiSeams::setExecDialog([this, answer](QDialog &dialog) {
            ++m_count;
            answer(dialog);
            return dialog.result();
        });
    }
    ~DialogAnswerer() { UiSeams::reset(); }
    int count() const { return m_count; }

private:
    int m_count = 0;
};

inline QPushButton *buttonNamed(QDialog &dialog, const QString &objectName) {
    return dialog.findChild<QPushButton *>(objectName);
}

// Runs the event loop until the condition holds or the time is up.
inline bool waitFor(const std::function<bool()> &condition, int timeoutMs = 15000) {
    return QTest::qWaitFor(condition, timeoutMs);
}

} // namespace palvorenth::ui::test
