#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace palvorenth::ui {

class GlyphButton;

// The help button every wizard step carries: an outlined help icon with the bilingual tooltip that opens
// the step's guide. `onClick` runs on every press.
class StepHelpButton {
public:
    static GlyphButton *create(QWidget *parent, const QString &objectName, std::function<void()> onClick);
};

} // namespace palvorenth::ui
