#pragma once

#include "profile/CredentialStore.h"

#include <QHash>
#include <QMutex>

namespace palvorenth {

// A credential store that lives and dies with the process, for tests and for runs without a system store.
// Can be told to behave as an unavailable store.
class InMemoryCredentialStore : public CredentialStore {
public:
    Result read(const QString &key) override;
    Result write(const QString &key, const QString &secret) override;
    Result remove(const QString &key) override;

    void setUnavailable(const QString &reason);
    QHash<QString, QString> entries() const;

private:
    mutable QMutex m_mutex;
    QHash<QString, QString> m_entries;
    QString m_unavailableReason;
};

} // namespace palvorenth
