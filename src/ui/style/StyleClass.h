#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace palvorenth::ui {

// Style classes on widgets: a string-list property that the style sheets select on with
// [styleClass~="name"]. Qt evaluates property selectors only when a widget is polished, so every change
// re-polishes the widget.
class StyleClass {
public:
    static constexpr const char *PROPERTY = "styleClass";

    static QStringList of(const QWidget *widget);
    static bool has(const QWidget *widget, const QString &name);
    // Adds each name that is not there yet; nothing is added twice.
    static void add(QWidget *widget, const QStringList &names);
    static void add(QWidget *widget, const QString &name) { add(widget, QStringList{name}); }
    static void remove(QWidget *widget, const QStringList &names);
    static void remove(QWidget *widget, const QString &name) { remove(widget, QStringList{name}); }
    // Removes the names of a group (for example neutral / success / danger) and adds one of them.
    static void swap(QWidget *widget, const QStringList &group, const QString &name);
    static void repolish(QWidget *widget);
};

} // namespace palvorenth::ui
