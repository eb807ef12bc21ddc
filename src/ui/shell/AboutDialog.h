#pragma once

#include <QDialog>

namespace palvorenth::ui {

// The About window: icon, name, tagline, version, what it is built with, and Check for Updates / Support
// Developer / Close. Escape closes it.
class AboutDialog : public QDialog {
    Q_OBJECT
public:
    // Shown without waiting; modal for the application and centred when an owner is given.
    static AboutDialog *show(QWidget *owner);
    explicit AboutDialog(QWidget *owner = nullptr);
};

} // namespace palvorenth::ui
