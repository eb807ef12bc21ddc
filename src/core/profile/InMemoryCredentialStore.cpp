/*
 * Keeps secrets in a hash guarded by one mutex, so calls from several threads do not disturb each
 * other. While a reason for unavailability is set, read, write and remove all answer Unavailable
 * and leave the entries alone.
 */
#include "profile/InMemoryCredentialStore.h"

#include <QMutexLocker>

namespace palvorenth {

CredentialStore::Result InMemoryCredentialStore::read(const QString &key) {
    QMutexLocker lock(&m_mutex);
    if (!m_unavailableReason.isEmpty()) {
        return {Status::Unavailable, {}, m_unavailableReason};
    }
    const auto found = m_entries.constFind(key);
    if (found == m_entries.cend()) {
        return {Status::NotFound, {}, {}};
    }
    return {Status::Ok, *found, {}};
}

// Writing under an existing key replaces its secret.
CredentialStore::Result InMemoryCredentialStore::write(const QString &key, const QString &secret) {
    QMutexLocker lock(&m_mutex);
    if (!m_unavailableReason.isEmpty()) {
        return {Status::Unavailable, {}, m_unavailableReason};
    }
    m_entries.insert(key, secret);
    return {};
}

CredentialStore::Result InMemoryCredentialStore::remove(const QString &key) {
    QMutexLocker lock(&m_mutex);
    if (!m_unavailableReason.isEmpty()) {
        return {Status::Unavailable, {}, m_unavailableReason};
    }
    return m_entries.remove(key) ? Result{} : Result{Status::NotFound, {}, {}};
}

// An empty reason makes the store available again, with its earlier entries intact.
void InMemoryCredentialStore::setUnavailable(const QString &reason) {
    QMutexLocker lock(&m_mutex);
    m_unavailableReason = reason;
}

// Returns a snapshot by value, so the caller can look through it without the lock.
QHash<QString, QString> InMemoryCredentialStore::entries() const {
    QMutexLocker lock(&m_mutex);
    return m_entries;
}

} // namespace palvorenth
