#pragma once

#include <QString>

namespace palvorenth {

// Where profile passwords live instead of the profile file: the operating system's credential store in the
// program, an in-memory one in tests. Calls are synchronous.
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

    virtual ~CredentialStore() = default;
    virtual Result read(const QString &key) = 0;
    virtual Result write(const QString &key, const QString &secret) = 0;
    virtual Result remove(const QString &key) = 0;
};

} // namespace palvorenth
