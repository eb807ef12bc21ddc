#pragma once

namespace palvorenth::cli {

// Where no system credential store answers (a server without a desktop session), profiles are read and
// written without passwords. That is expected here, so the runner says it once, on standard error, in terms
// of what it means for this run: passwords come from the environment, and files it writes keep none.
class CredentialStoreNotice {
public:
    // announce: whether this command says it (those that write a profile); the others stay quiet about it.
    static void install(bool verbose, bool announce);
    // The store was found unavailable during this run.
    static bool storeUnavailable();
};

} // namespace palvorenth::cli
