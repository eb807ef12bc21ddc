#include "db/ConnectionLease.h"

namespace palvorenth::db {

quint64 ConnectionLease::add(Closer closer) {
    std::lock_guard lock(m_mutex);
    const quint64 id = m_nextId++;
    m_open.emplace(id, std::move(closer));
    return id;
}

void ConnectionLease::remove(quint64 id) {
    std::lock_guard lock(m_mutex);
    m_open.erase(id);
}

void ConnectionLease::end() {
    // Held while closing: an owner that is being destroyed meanwhile waits in remove() until its
    // handle has been closed here, and never frees it under our feet.
    std::lock_guard lock(m_mutex);
    m_ended = true;
    for (auto it = m_open.rbegin(); it != m_open.rend(); ++it) {
        it->second();
    }
    m_open.clear();
}

bool ConnectionLease::hasEnded() const {
    std::lock_guard lock(m_mutex);
    return m_ended;
}

} // namespace palvorenth::db
