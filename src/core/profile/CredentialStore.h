#pragma once

#include <QString>
#include <functional>

namespace palvorenth {

// Where profile passwords live instead of the profile file: the operating system's credential store in the
// program, an in-memory one in tests. read, write and remove wait for the store's answer; the *Async forms
// never wait, for callers on a thread that must stay responsive (the desktop program's UI thread).
class CredentialStore {
public:
    enum class Status {
        Ok,          // done; for a read, secret holds the password
        NotFound,    // a read or remove found no entry under the key
        Unavailable, // no store to talk to, or it refused; error says why
    };
    struct Result {
        Status status = Status::Ok;
        QString secret;
        QString error;
    };

    using Done = std::function<void(const Result &)>;

    virtual ~CredentialStore() = default;
    virtual Result read(const QString &key) = 0;
    virtual Result write(const QString &key, const QString &secret) = 0;
    virtual Result remove(const QString &key) = 0;

    // `done` runs exactly once with the outcome. A store that answers at once calls it before returning (the
    // default: the waiting form); the system store calls it later, on the application thread.
    virtual void readAsync(const QString &key, Done done) { done(read(key)); }
    virtual void writeAsync(const QString &key, const QString &secret, Done done) { done(write(key, secret)); }
    virtual void removeAsync(const QString &key, Done done) { done(remove(key)); }
};

} // namespace palvorenth
