#pragma once

#include "Memory.h"

#include <new>
#include <stddef.h>

namespace palvorenth::launcher {

// A growable list for the launcher's own few lists (arguments, directory entries). It stands in
// for std::vector, which needs the C++ runtime that the Windows build does not link.
// Like WideString, a failed allocation is sticky: push() returns false and isValid() turns false.
template <typename T> class Array {
public:
    Array() noexcept = default;
    Array(const Array &) = delete;
    Array &operator=(const Array &) = delete;
    Array(Array &&other) noexcept
        : m_items(other.m_items), m_size(other.m_size), m_capacity(other.m_capacity), m_failed(other.m_failed) {
        other.m_items = nullptr;
        other.m_size = 0;
        other.m_capacity = 0;
        other.m_failed = false;
    }
    Array &operator=(Array &&other) noexcept {
        if (this != &other) {
            clear();
            releaseMemory(m_items);
            m_items = other.m_items;
            m_size = other.m_size;
            m_capacity = other.m_capacity;
            m_failed = other.m_failed;
            other.m_items = nullptr;
            other.m_size = 0;
            other.m_capacity = 0;
            other.m_failed = false;
        }
        return *this;
    }
    ~Array() {
        clear();
        releaseMemory(m_items);
    }

    size_t size() const noexcept { return m_size; }
    bool isEmpty() const noexcept { return m_size == 0; }
    bool isValid() const noexcept { return !m_failed; }
    T &operator[](size_t index) noexcept { return m_items[index]; }
    const T &operator[](size_t index) const noexcept { return m_items[index]; }

    bool push(T value) {
        if (!reserve(m_size + 1)) {
            return false;
        }
        new (&m_items[m_size]) T(static_cast<T &&>(value));
        ++m_size;
        return true;
    }

    // Grows or shrinks to the given size; new elements are value-initialised.
    bool resize(size_t count) {
        if (!reserve(count)) {
            return false;
        }
        while (m_size > count) {
            m_items[--m_size].~T();
        }
        while (m_size < count) {
            new (&m_items[m_size]) T();
            ++m_size;
        }
        return true;
    }

    void clear() noexcept {
        for (size_t i = 0; i < m_size; ++i) {
            m_items[i].~T();
        }
        m_size = 0;
    }

    // Stable insertion sort: the lists sorted here are directory listings of a few dozen entries.
    template <typename Less> void sort(Less less) {
        for (size_t i = 1; i < m_size; ++i) {
            T moving(static_cast<T &&>(m_items[i]));
            size_t j = i;
            while (j > 0 && less(moving, m_items[j - 1])) {
                m_items[j] = static_cast<T &&>(m_items[j - 1]);
                --j;
            }
            m_items[j] = static_cast<T &&>(moving);
        }
    }

private:
    bool reserve(size_t wanted) {
        if (m_failed) {
            return false;
        }
        if (wanted <= m_capacity) {
            return true;
        }
        size_t grown = m_capacity < 8 ? 8 : m_capacity * 2;
        if (grown < wanted) {
            grown = wanted;
        }
        if (grown > static_cast<size_t>(-1) / sizeof(T)) {
            m_failed = true;
            return false;
        }
        auto *fresh = static_cast<T *>(allocateMemory(grown * sizeof(T)));
        if (fresh == nullptr) {
            m_failed = true;
            return false;
        }
        for (size_t i = 0; i < m_size; ++i) {
            new (&fresh[i]) T(static_cast<T &&>(m_items[i]));
            m_items[i].~T();
        }
        releaseMemory(m_items);
        m_items = fresh;
        m_capacity = grown;
        return true;
    }

    T *m_items = nullptr;
    size_t m_size = 0;
    size_t m_capacity = 0;
    bool m_failed = false;
};

} // namespace palvorenth::launcher
