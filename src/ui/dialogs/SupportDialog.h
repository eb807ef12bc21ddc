#pragma once

#include <QDialog>
#include <QString>

class QPushButton;

namespace palvorenth::ui {

// The window that invites the user to support the developer, and the shared way of opening a web address
// in the user's browser (release notes and downloads use it too).
class SupportDialog : public QDialog {
    Q_OBJECT
public:
    static const QString DEFAULT_COFFEE_URL;

    // Opens the window without waiting; modal for the application and centred when an owner is given.
    // The window deletes itself when closed.
    static SupportDialog *show(QWidget *owner);

    // Opens an absolute http or https address in the browser. Anything else, and every failure, only
    // reaches the diagnostic log: the caller is never told.
    static void openWebpage(const QString &address);

    explicit SupportDialog(QWidget *owner = nullptr);

private:
    void copyLink();

    QPushButton *m_copy = nullptr;
};

} // namespace palvorenth::ui
