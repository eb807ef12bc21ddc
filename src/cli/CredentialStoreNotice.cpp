/*
 * Hands ProfileXmlManager a callback that records a missing credential store in a process-wide
 * flag and prints the note at most once.
 */
#include "cli/CredentialStoreNotice.h"

#include "cli/Terminal.h"
#include "profile/ProfileXmlManager.h"

#include <atomic>

namespace palvorenth::cli {

namespace {
std::atomic<bool> g_unavailable{false};
} // namespace

void CredentialStoreNotice::install(bool verbose, bool announce) {
    ProfileXmlManager::setUnavailableStoreNotice([verbose, announce](const QString &reason) {
        // exchange() has to come first: it sets the flag even for a command that stays quiet,
        // which storeUnavailable() relies on, and its old value lets only the first call through.
        if (g_unavailable.exchange(true) || !announce) {
            return;
        }
        Terminal &term = Terminal::instance();
        QString text = QStringLiteral(
            "note: no system credential store is available, so profiles, rerun profiles included, are read and "
            "written without passwords. Give them with PALVORENTH_SOURCE_PASSWORD and "
            "PALVORENTH_TARGET_PASSWORD, or at the prompt.");
        if (verbose) {
            text += QStringLiteral(" (%1)").arg(reason);
        }
        term.err(term.paint(text, Terminal::Colour::GREY));
    });
}

bool CredentialStoreNotice::storeUnavailable() {
    return g_unavailable.load();
}

} // namespace palvorenth::cli
