#pragma once

#include "Messages.h"
#include "Platform.h"

#include <stdint.h>

namespace palvorenth::launcher {

// The launcher's whole run: find a runtime and the archive, start the application hidden with its
// output in launcher.log, watch it for two seconds and report an early death.
class Launcher {
public:
    static constexpr uint32_t WATCH_MILLISECONDS = 2000;
    static const char16_t LOG_NAME[];

    // Returns the process exit code: 1 after any message box, 0 when the application still runs
    // after the watch time or ended with code 0 within it. When it returns 0 for a running child,
    // the caller must end the process at once without waiting for anything.
    static int run(Platform &platform);

    // The launcher's own folder; from the first command-line argument when the system cannot tell.
    static WideString startDirectory(Platform &platform, const Array<WideString> &arguments);

private:
    static int report(Platform &platform, const Message &message);
};

} // namespace palvorenth::launcher
