#pragma once

#include <QtGlobal>
#include <functional>
#include <map>
#include <mutex>

namespace palvorenth::db {

// One borrowing of a pooled connection. Statements and results made through the borrowed connection
// register here; when the borrower gives the connection back, the lease ends and closes whatever is
// still open, so that nothing made on it can touch the physical connection once another borrower has
// it (or the pool has closed it). Safe for concurrent use.
class ConnectionLease {
public:
    using Closer = std::function<void()>;

    // Registers something to close when the lease ends; the id unregisters it.
    quint64 add(Closer closer);
    void remove(quint64 id);
    // Closes everything still registered, newest first (results before their statements). Idempotent.
    void end();
    bool hasEnded() const;

private:
    mutable std::mutex m_mutex;
    std::map<quint64, Closer> m_open;
    quint64 m_nextId = 1;
    bool m_ended = false;
};

} // namespace palvorenth::db
