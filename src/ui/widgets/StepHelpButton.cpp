/*
 * Builds a ready-styled help button whose click runs the caller's callback.
 */
#include "ui/widgets/StepHelpButton.h"

#include "ui/style/Icon.h"
#include "ui/style/StyleClass.h"
#include "ui/widgets/GlyphButton.h"

namespace palvorenth::ui {

GlyphButton *StepHelpButton::create(QWidget *parent, const QString &objectName, std::function<void()> onClick) {
    auto *help = new GlyphButton(Icon::HelpCircle, {}, parent);
    help->setObjectName(objectName);
    help->setGlyphPixelSize(16);
    help->setToolTip(QStringLiteral("View Guide & Help (คู่มือการใช้งาน)"));
    StyleClass::add(help, {QStringLiteral("button-outlined"), QStringLiteral("icon-only")});
    // The button is also the connection's context, so the callback it holds goes away with the
    // button; an empty callback makes a click do nothing.
    QObject::connect(help, &GlyphButton::clicked, help, [onClick = std::move(onClick)] {
        if (onClick)
            onClick();
    });
    return help;
}

} // namespace palvorenth::ui
