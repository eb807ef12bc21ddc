#include "ui/dialogs/SafeConfirmation.h"

#include "ui/style/StyleClass.h"

#include <QEvent>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

namespace palvorenth::ui {

namespace {

// The box picks its own focus when it is shown; the safe button takes it back at that moment.
class SafeFocusOnShow : public QObject {
public:
    SafeFocusOnShow(QMessageBox *box, QPushButton *safe) : QObject(box), m_safe(safe) {}
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Show && m_safe) {
            m_safe->setFocus(Qt::OtherFocusReason);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<QPushButton> m_safe;
};

} // namespace

void SafeConfirmation::apply(QMessageBox *box, QPushButton *safe, QPushButton *destructive) {
    if (!box || !safe || !destructive) {
        return;
    }
    // An auto-default button becomes the default while it has the focus: the destructive one must not.
    destructive->setAutoDefault(false);
    safe->setAutoDefault(true);
    box->setDefaultButton(safe);
    box->setEscapeButton(safe);
    StyleClass::remove(destructive, QStringLiteral("accent"));
    StyleClass::add(destructive, {QStringLiteral("button-outlined"), QStringLiteral("danger")});
    box->installEventFilter(new SafeFocusOnShow(box, safe));
}

} // namespace palvorenth::ui
