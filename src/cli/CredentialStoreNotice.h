#pragma once

namespace palvorenth::cli {

// Where no system credential store answers (a server without a desktop session), profiles are read and
// written without passwords. That is expected here, so the runner says it once, on standard error, in terms
// of what it means for this run: passwords come from the environment, and files it writes keep none.
class CredentialStoreNotice {
public:
    static void install(bool verbose);
    // The store was found unavailable during this run.
    static bool storeUnavailable();
};

} // namespace palvorenth::cli
