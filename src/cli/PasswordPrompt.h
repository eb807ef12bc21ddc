#pragma once

#include <QString>
#include <optional>

namespace palvorenth::cli {

// Asks for a password on the controlling terminal without echoing it. Nothing when there is no terminal.
class PasswordPrompt {
public:
    static std::optional<QString> ask(const QString &prompt);
};

} // namespace palvorenth::cli
