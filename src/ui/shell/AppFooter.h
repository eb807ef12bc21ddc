#pragma once

#include <QWidget>

namespace palvorenth::ui {

// The main window's bottom line: the ready mark and what the program supports. Both texts are static.
class AppFooter : public QWidget {
    Q_OBJECT
public:
    explicit AppFooter(QWidget *parent = nullptr);
};

} // namespace palvorenth::ui
