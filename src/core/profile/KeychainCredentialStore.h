#pragma once

#include "profile/CredentialStore.h"

namespace palvorenth {

// The operating system's credential store through QtKeychain: Secret Service (libsecret) on Linux, Keychain
// on macOS, Credential Manager on Windows. Never falls back to storing secrets in a plain file.
// Each call runs one QtKeychain job on the application thread, so it needs a QCoreApplication. The
// asynchronous calls start the job there and return; their answer comes on the application thread, from the
// job or from a time-out. A waiting call from another thread blocks only that thread while the application
// thread runs the job. A waiting call on the application thread itself runs a local event loop until the
// answer: that is for programs without an event loop of their own (the headless runner); the desktop
// program uses the asynchronous calls there.
class KeychainCredentialStore : public CredentialStore {
public:
    static constexpr const char *SERVICE_NAME = "Palvorenth";
    // A store that does not answer within this time counts as unavailable (a D-Bus call can hang).
    static constexpr int TIMEOUT_MS = 15000;

    Result read(const QString &key) override;
    Result write(const QString &key, const QString &secret) override;
    Result remove(const QString &key) override;
    void readAsync(const QString &key, Done done) override;
    void writeAsync(const QString &key, const QString &secret, Done done) override;
    void removeAsync(const QString &key, Done done) override;
};

} // namespace palvorenth
