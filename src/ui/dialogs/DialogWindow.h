#pragma once

#include <QString>

class QDialog;
class QFrame;
class QWidget;

namespace palvorenth::ui {

// The common frame of the application's small windows (support, update, About): a fixed-size dialog with
// the window icon and the application style sheet, closed by Escape and deleted once closed.
class DialogWindow {
public:
    // Flags, icon, style sheet and a title read once from the bundle.
    static void prepare(QDialog *dialog, const QString &titleKey);
    // Fixes the size to the content, makes it modal for the application and centres it on the screen when
    // an owner is given, and shows it without waiting.
    static void present(QDialog *dialog, QWidget *owner);
    // A horizontal rule; with a width it is that wide (for rules centred in a wider column).
    static QFrame *separator(QWidget *parent, int maximumWidth = 0);
};

} // namespace palvorenth::ui
