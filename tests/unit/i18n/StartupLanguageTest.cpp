/*
 * Pins down how the start-up language is picked: StartupLanguage::choose turns a setting and the
 * system locale into Thai or English, and settingFrom obtains that setting from the arguments or a
 * second text.
 */
#include "i18n/StartupLanguage.h"

#include "i18n/I18n.h"

#include <gtest/gtest.h>

namespace palvorenth {
namespace {

TEST(StartupLanguageTest, TheSettingWinsAndElseOnlyAThaiSystemStartsInThai) {
    const QLocale thaiSystem(QLocale::Thai, QLocale::Thailand);
    const QLocale englishSystem(QLocale::English, QLocale::UnitedStates);
    const QLocale germanSystem(QLocale::German, QLocale::Germany);
    const struct {
        const char *setting;
        QLocale system;
        bool thai;
    } cases[] = {
        {"", thaiSystem, true},
        {"", englishSystem, false},
        {"", germanSystem, false},
        {"th", englishSystem, true},
        {"TH_th", germanSystem, true},
        {"th-TH.UTF-8", englishSystem, true},
        {"Thai", englishSystem, true},
        {"en", thaiSystem, false},
        {"en_US", thaiSystem, false},
        // A setting that names neither language is not a choice: the system decides.
        {"fr", thaiSystem, true},
        {"fr", englishSystem, false},
        {"  ", thaiSystem, true},
    };
    for (const auto &c : cases) {
        // The setting is trimmed before the call, so the case of two blanks reaches choose as an
        // empty text and the system locale decides.
        const QLocale chosen = StartupLanguage::choose(QString::fromLatin1(c.setting).trimmed(), c.system);
        EXPECT_EQ(chosen.language(), c.thai ? QLocale::Thai : QLocale::English)
            << "setting '" << c.setting << "', system " << c.system.name().toStdString();
    }
}

TEST(StartupLanguageTest, TheCommandLineArgumentWinsOverTheEnvironment) {
    EXPECT_EQ(StartupLanguage::settingFrom({QStringLiteral("palvorenth")}, QStringLiteral(" th ")),
              QStringLiteral("th"));
    // The -D argument wins: en comes back although the other source says th.
    EXPECT_EQ(StartupLanguage::settingFrom({QStringLiteral("palvorenth"), QStringLiteral("-Dpalvorenth.lang=en")},
                                           QStringLiteral("th")),
              QStringLiteral("en"));
    // QString compares null and empty as equal, so this accepts either one when neither source
    // gives a setting.
    EXPECT_EQ(StartupLanguage::settingFrom({QStringLiteral("palvorenth")}, QString()), QString());
}

} // namespace
} // namespace palvorenth
