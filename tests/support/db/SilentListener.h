#pragma once

namespace palvorenth::test {

// A TCP port on loopback that takes connections but never says a word: the kernel completes the
// handshake for the listen backlog, nothing reads or writes. For login time-out tests.
class SilentListener {
public:
    SilentListener();
    ~SilentListener();
    SilentListener(const SilentListener &) = delete;
    SilentListener &operator=(const SilentListener &) = delete;

    int port() const { return m_port; }

private:
    int m_socket = -1;
    int m_port = 0;
};

} // namespace palvorenth::test
