#pragma once

#include <QMainWindow>

namespace palvorenth::ui {

// The desktop program's main window. Until the wizard's steps exist it shows the product name and version.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);
};

} // namespace palvorenth::ui
