#pragma once

#include <QString>

namespace palvorenth::cli {

// A table or column name as the console lists it. Names are printed bare, but " lead", "lead " and "lead"
// are three tables, so a name with a blank at either end is put in double quotes (a double quote inside it
// doubled) to tell them apart on screen. Machine-read output (JSON, profiles) keeps the bare name.
class ShownName {
public:
    static QString of(const QString &name);
};

} // namespace palvorenth::cli
