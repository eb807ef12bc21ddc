#pragma once

#include <QLocale>
#include <QString>

namespace palvorenth::ui {

// Counts on screen are grouped the US-English way (1,234,567) whatever the language or regional settings,
// so that the same figure reads the same in every screenshot, log line and bug report.
class NumberText {
public:
    static QString format(qint64 value) { return QLocale(QLocale::English, QLocale::UnitedStates).toString(value); }
};

} // namespace palvorenth::ui
