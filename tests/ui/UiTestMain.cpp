#include <QApplication>
#include <QLocale>
#include <gtest/gtest.h>
#include <memory>

// Widget tests share one QApplication for the whole program, as the desktop program has; CTest sets the
// "offscreen" platform, so no display is needed. Listing the tests (CTest's discovery at build time) needs
// no application, and must not need a display either.
int main(int argc, char **argv) {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    ::testing::InitGoogleTest(&argc, argv);
    // No test reaches the real update server: both addresses point at a closed loopback port, and the
    // update tests point them at their own loopback stub.
    qputenv("PALVORENTH_UPDATE_URL", "http://127.0.0.1:9/version.json");
    qputenv("PALVORENTH_UPDATE_FALLBACK_URL", "http://127.0.0.1:9/version.json");
    std::unique_ptr<QApplication> app;
    if (!GTEST_FLAG_GET(list_tests)) {
        app = std::make_unique<QApplication>(argc, argv);
    }
    return RUN_ALL_TESTS();
}
