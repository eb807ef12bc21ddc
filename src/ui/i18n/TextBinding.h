#pragma once

#include <QString>
#include <QVariantList>
#include <functional>

class QObject;
class QWidget;
class QLabel;
class QAbstractButton;
class QLineEdit;

namespace palvorenth::ui {

// Binds a widget's text to a message-bundle key, so that it follows every language switch. The binding
// lives as long as the widget; re-binding the same slot replaces the earlier binding.
class TextBinding {
public:
    using Setter = std::function<void(const QString &)>;

    // The general form: applies the text now and on every switch, for as long as the owner lives.
    // The slot names what is bound (for example "text" or "toolTip"), so that a new binding of the same
    // slot on the same owner replaces the old one instead of fighting it.
    static void bind(QObject *owner, const char *slot, const QString &key, const QVariantList &arguments,
                     Setter setter);

    static void text(QLabel *label, const QString &key, const QVariantList &arguments = {});
    static void text(QAbstractButton *button, const QString &key, const QVariantList &arguments = {});
    static void placeholder(QLineEdit *field, const QString &key, const QVariantList &arguments = {});
    static void toolTip(QWidget *widget, const QString &key, const QVariantList &arguments = {});
    static void windowTitle(QWidget *widget, const QString &key, const QVariantList &arguments = {});
};

} // namespace palvorenth::ui
