#pragma once

#include <QString>
#include <stdexcept>

namespace palvorenth {

// A profile or rule file could not be read or written. The message is meant for the user as it stands.
class ProfileError : public std::runtime_error {
public:
    explicit ProfileError(const QString &message) : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

} // namespace palvorenth
