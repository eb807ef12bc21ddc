#pragma once

class QAbstractButton;
class QMessageBox;
class QPushButton;

namespace palvorenth::ui {

// Makes a confirmation whose "yes" destroys or stops something safe to answer by reflex: the safe answer is
// the default, the escape and the focused button, so Enter, Space and Escape all keep things as they are;
// the destructive answer is never a default (not even once it has had the focus) and is drawn as a danger.
class SafeConfirmation {
public:
    static void apply(QMessageBox *box, QPushButton *safe, QPushButton *destructive);
};

} // namespace palvorenth::ui
