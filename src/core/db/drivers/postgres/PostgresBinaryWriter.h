#pragma once

#include <QByteArray>
#include <algorithm>
#include <type_traits>

namespace palvorenth::db {

// Appends the fields of PostgreSQL's binary format to a byte array through a raw pointer. The array is
// grown ahead of the writes (to its whole capacity, which it keeps from batch to batch) and cut to what
// was written when the writer ends, so that a field costs a pointer bump and no bookkeeping of the
// array's own.
class PostgresBinaryWriter {
public:
    explicit PostgresBinaryWriter(QByteArray &out) : m_out(out), m_used(out.size()) {
        m_out.resize(std::max(m_out.capacity(), m_used));
        m_data = m_out.data();
    }
    ~PostgresBinaryWriter() { m_out.resize(m_used); }
    PostgresBinaryWriter(const PostgresBinaryWriter &) = delete;
    PostgresBinaryWriter &operator=(const PostgresBinaryWriter &) = delete;

    // Room for `n` more bytes at the returned pointer; advance() then takes what was written.
    char *reserve(qsizetype n) {
        if (m_used + n > m_out.size())
            grow(m_used + n);
        return m_data + m_used;
    }
    void advance(qsizetype n) { m_used += n; }

    qsizetype size() const { return m_used; }
    char *at(qsizetype offset) { return m_data + offset; }

    void append(const char *bytes, qsizetype n) {
        std::copy_n(bytes, n, reserve(n));
        m_used += n;
    }

    template <typename T> void putBigEndian(T value) {
        using U = std::make_unsigned_t<T>;
        auto u = static_cast<U>(value);
        char *p = reserve(sizeof(T));
        for (int i = static_cast<int>(sizeof(T)) - 1; i >= 0; --i) {
            p[i] = static_cast<char>(u & 0xff);
            u = static_cast<U>(u >> 8);
        }
        m_used += static_cast<qsizetype>(sizeof(T));
    }

private:
    void grow(qsizetype needed) {
        m_out.resize(std::max(needed, 2 * m_out.size() + 256));
        m_data = m_out.data();
    }

    QByteArray &m_out;
    char *m_data = nullptr;
    qsizetype m_used;
};

} // namespace palvorenth::db
