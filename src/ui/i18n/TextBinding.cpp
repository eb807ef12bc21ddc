/*
 * Ties a property of a Qt object to a translated message. Each typed helper passes bind a slot
 * name and a small setter; bind creates a StringBinding, makes it a child of the target and lets
 * its changed signal drive the setter. The child's object name records the slot, so
 * "textBinding:text" and "textBinding:toolTip" can exist side by side on one widget.
 */
#include "ui/i18n/TextBinding.h"

#include "i18n/I18n.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>

namespace palvorenth::ui {

void TextBinding::bind(QObject *owner, const char *slot, const QString &key, const QVariantList &arguments,
                       Setter setter) {
    const QString objectName = QStringLiteral("textBinding:") + QLatin1String(slot);
    // One binding per slot: the previous one stops updating once it is gone.
    const auto children = owner->findChildren<StringBinding *>(objectName, Qt::FindDirectChildrenOnly);
    // Deleting at once also cuts the old signal connection; the loop walks a separate list, so
    // removing children does not disturb it.
    for (StringBinding *old : children) {
        delete old;
    }
    StringBinding *binding = I18n::createStringBinding(key, arguments).release();
    binding->setObjectName(objectName);
    // The parent takes over the ownership given up by release().
    binding->setParent(owner);
    // The signal is connected only afterwards, so the current value is applied by hand.
    setter(binding->value());
    QObject::connect(binding, &StringBinding::changed, owner, [setter](const QString &text) { setter(text); });
}

void TextBinding::text(QLabel *label, const QString &key, const QVariantList &arguments) {
    bind(label, "text", key, arguments, [label](const QString &t) { label->setText(t); });
}

void TextBinding::text(QAbstractButton *button, const QString &key, const QVariantList &arguments) {
    bind(button, "text", key, arguments, [button](const QString &t) { button->setText(t); });
}

void TextBinding::placeholder(QLineEdit *field, const QString &key, const QVariantList &arguments) {
    bind(field, "placeholder", key, arguments, [field](const QString &t) { field->setPlaceholderText(t); });
}

void TextBinding::toolTip(QWidget *widget, const QString &key, const QVariantList &arguments) {
    bind(widget, "toolTip", key, arguments, [widget](const QString &t) { widget->setToolTip(t); });
}

void TextBinding::windowTitle(QWidget *widget, const QString &key, const QVariantList &arguments) {
    bind(widget, "windowTitle", key, arguments, [widget](const QString &t) { widget->setWindowTitle(t); });
}

} // namespace palvorenth::ui
