/*
 * Edits the list of style classes kept in a widget's dynamic property and restyles the widget
 * afterwards. The editing methods work on a copy of the list, write it back and call repolish();
 * they ignore a null widget.
 */
#include "ui/style/StyleClass.h"

#include <QStyle>
#include <QVariant>
#include <QWidget>

namespace palvorenth::ui {

QStringList StyleClass::of(const QWidget *widget) {
    return widget ? widget->property(PROPERTY).toStringList() : QStringList{};
}

bool StyleClass::has(const QWidget *widget, const QString &name) {
    return of(widget).contains(name);
}

void StyleClass::add(QWidget *widget, const QStringList &names) {
    if (!widget) {
        return;
    }
    QStringList classes = of(widget);
    bool changed = false;
    for (const QString &name : names) {
        if (!classes.contains(name)) {
            classes.append(name);
            changed = true;
        }
    }
    // An unchanged list skips the restyling, so repeated calls cost little.
    if (changed) {
        widget->setProperty(PROPERTY, classes);
        repolish(widget);
    }
}

void StyleClass::remove(QWidget *widget, const QStringList &names) {
    if (!widget) {
        return;
    }
    QStringList classes = of(widget);
    qsizetype removed = 0;
    for (const QString &name : names) {
        removed += classes.removeAll(name);
    }
    if (removed > 0) {
        widget->setProperty(PROPERTY, classes);
        repolish(widget);
    }
}

void StyleClass::swap(QWidget *widget, const QStringList &group, const QString &name) {
    if (!widget) {
        return;
    }
    // Swapping in "danger" for the group neutral, success, danger turns "badge success" into
    // "badge danger", with a single restyle.
    QStringList classes = of(widget);
    for (const QString &member : group) {
        classes.removeAll(member);
    }
    classes.append(name);
    widget->setProperty(PROPERTY, classes);
    repolish(widget);
}

void StyleClass::repolish(QWidget *widget) {
    // Unpolishing first lets the style drop what it applied under the old classes.
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
}

} // namespace palvorenth::ui
