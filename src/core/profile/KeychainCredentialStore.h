#pragma once

#include "profile/CredentialStore.h"

namespace palvorenth {

// The operating system's credential store through QtKeychain: Secret Service (libsecret) on Linux, Keychain
// on macOS, Credential Manager on Windows. Never falls back to storing secrets in a plain file.
// Each call runs one QtKeychain job to its end in a local event loop on the application thread, so it needs a
// QCoreApplication; a call from another thread waits for the application thread to run it.
class KeychainCredentialStore : public CredentialStore {
public:
    static constexpr const char *SERVICE_NAME = "Palvorenth";
    // A store that does not answer within this time counts as unavailable (a D-Bus call can hang).
    static constexpr int TIMEOUT_MS = 15000;

    Result read(const QString &key) override;
    Result write(const QString &key, const QString &secret) override;
    Result remove(const QString &key) override;
};

} // namespace palvorenth
