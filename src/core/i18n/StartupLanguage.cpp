/*
 * Picks the start-up locale by trying the command line, then the environment, then the system's
 * interface language. The text of the setting is found first and interpreted afterwards, so both
 * steps can be run with given values, without the real process environment. The results are
 * constants defined in another source file, so call this after static initialisation, from main()
 * onwards.
 */
#include "i18n/StartupLanguage.h"

#include "i18n/I18n.h"
#include "logging/Log.h"

#include <QRegularExpression>
#include <optional>

namespace palvorenth {

namespace {

// "th", "th_TH", "th-TH.UTF-8", "Thai", in any letter case.
std::optional<QLocale> named(const QString &setting) {
    const QString value = setting.trimmed().toLower();
    // Keeps the part before the first separator, so th_th.utf-8 gives th. The whole part must
    // match: thailand is not taken for Thai.
    const QString language = value.section(QRegularExpression(QStringLiteral("[_\\-.@]")), 0, 0);
    if (language == QLatin1String("th") || language == QLatin1String("thai")) {
        return I18n::LOCALE_TH;
    }
    if (language == QLatin1String("en") || language == QLatin1String("english")) {
        return I18n::LOCALE_EN;
    }
    return std::nullopt;
}

} // namespace

QString StartupLanguage::settingFrom(const QStringList &arguments, const QString &environmentValue) {
    const QString prefix = QString::fromLatin1(ARGUMENT_PREFIX);
    // Searched from the end, so the last of several such arguments wins.
    for (auto it = arguments.crbegin(); it != arguments.crend(); ++it) {
        if (it->startsWith(prefix)) {
            // An argument with nothing after the equals sign returns empty here and so hides the
            // environment value; choose() then follows the system without a warning.
            return it->mid(prefix.size()).trimmed();
        }
    }
    return environmentValue.trimmed();
}

QLocale StartupLanguage::choose(const QString &setting, const QLocale &system) {
    if (!setting.isEmpty()) {
        if (const std::optional<QLocale> locale = named(setting)) {
            return *locale;
        }
        qCWarning(logApp).noquote() << "Unknown start-up language" << setting << "(use en or th); following the system";
    }
    return system.language() == QLocale::Thai ? I18n::LOCALE_TH : I18n::LOCALE_EN;
}

QLocale StartupLanguage::fromProcess(const QStringList &arguments) {
    // The user-interface language of the system (LANGUAGE, LC_ALL, LC_MESSAGES, LANG on Linux), which may
    // differ from its number format.
    const QStringList languages = QLocale::system().uiLanguages();
    // The first entry is the most preferred language; the plain system locale stands in when the
    // list is empty.
    const QLocale system = languages.isEmpty() ? QLocale::system() : QLocale(languages.first());
    return choose(settingFrom(arguments, qEnvironmentVariable(ENVIRONMENT_VARIABLE)), system);
}

} // namespace palvorenth
