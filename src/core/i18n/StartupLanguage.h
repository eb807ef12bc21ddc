#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>

namespace palvorenth {

// The language the program starts in. The start-up setting palvorenth.lang (given as
// -Dpalvorenth.lang=th on the command line, or as the environment variable PALVORENTH_LANG) names it;
// without a setting a Thai system locale starts in Thai and every other one in English.
class StartupLanguage {
public:
    static constexpr const char *ENVIRONMENT_VARIABLE = "PALVORENTH_LANG";
    static constexpr const char *ARGUMENT_PREFIX = "-Dpalvorenth.lang=";

    // The setting's value: the command-line argument wins over the environment; empty when neither is given.
    static QString settingFrom(const QStringList &arguments, const QString &environmentValue);
    // The language for a setting and the system's locale. A setting that names neither English nor Thai
    // counts as not given (and is logged).
    static QLocale choose(const QString &setting, const QLocale &system);
    // Reads the setting from these arguments and the process environment.
    static QLocale fromProcess(const QStringList &arguments);
};

} // namespace palvorenth
