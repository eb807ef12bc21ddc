#include "Launcher.h"
#include "WindowsPlatform.h"

// The executable's entry point. The launcher links no C runtime, so there is no main() and no
// start-up code before this; the whole run ends in ExitProcess, which also leaves a child that is
// still running untouched.
extern "C" [[noreturn]] void palvorenthEntry() {
    palvorenth::launcher::WindowsPlatform platform;
    const int code = palvorenth::launcher::Launcher::run(platform);
    platform.exitProcess(code);
}
