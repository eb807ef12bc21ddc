#include <QLocale>
#include <gtest/gtest.h>

// No QCoreApplication is made here: tests that need an event loop make their own, and others check
// what happens before the toolkit runs.
int main(int argc, char **argv) {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
