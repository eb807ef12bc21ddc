/*
 * Turns the recorded security of a connection into one line of text that ends with the level asked
 * for, whatever the outcome.
 */
#include "db/TlsState.h"

namespace palvorenth::db {

QString TlsState::describe() const {
    if (!known)
        return QStringLiteral("encryption unknown (TLS %1 asked for)").arg(level.name());
    if (!encrypted)
        return QStringLiteral("not encrypted (TLS %1)").arg(level.name());
    QString text = QStringLiteral("encrypted");
    if (!detail.isEmpty())
        text += QStringLiteral(" (%1)").arg(detail);
    // Tested before verified because it is the stronger statement; the other order would hide that
    // the host name was checked too.
    if (nameVerified)
        text += QStringLiteral(", certificate and host name verified");
    else if (verified)
        text += QStringLiteral(", certificate verified (host name not checked)");
    else
        text += QStringLiteral(", certificate not verified");
    return text + QStringLiteral(" (TLS %1)").arg(level.name());
}

} // namespace palvorenth::db
