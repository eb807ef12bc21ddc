#include "ui/MainWindow.h"

#include "Version.h"

#include <QLabel>

namespace palvorenth::ui {

MainWindow::MainWindow(QWidget *parent) : QMainWindow(parent) {
    auto *label = new QLabel(QStringLiteral("%1 %2").arg(QString::fromLatin1(APP_NAME), QString::fromLatin1(APP_VERSION)),
                             this);
    label->setAlignment(Qt::AlignCenter);
    setCentralWidget(label);
    setWindowTitle(QString::fromLatin1(APP_NAME));
    resize(480, 200);
}

} // namespace palvorenth::ui
