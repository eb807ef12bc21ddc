#pragma once

#include <QDialog>

namespace palvorenth::ui {

// The small window that answers a check the user asked for: up to date, or the check failed.
class UpdateStatusDialog : public QDialog {
    Q_OBJECT
public:
    enum class Kind { UpToDate, Failed };

    // Opens the window without waiting; modal for the application when an owner is given.
    static UpdateStatusDialog *show(QWidget *owner, Kind kind);

    UpdateStatusDialog(QWidget *owner, Kind kind);
    Kind kind() const { return m_kind; }

private:
    Kind m_kind;
};

} // namespace palvorenth::ui
