#pragma once

namespace palvorenth {

// The desktop program's start and its theme switch. The theme itself lives in the UI library's
// ThemeManager, which the header's theme button also uses.
class DatabaseCopierApp {
public:
    // Builds the application, registers the fonts, applies the dark theme and shows the main window.
    static int main(int argc, char *argv[]);
    // How long the program waits at exit for background work that is still running.
    static constexpr int EXIT_WAIT_MS = 30000;

    static void applyTheme(bool dark);
    static void toggleTheme();
    static bool isDarkMode();
};

} // namespace palvorenth
