#pragma once

#include <QString>
#include <atomic>
#include <thread>

namespace palvorenth::test {

// A TCP relay on loopback in front of a real server that can play a server dying mid-run: once the clients
// have sent more than a given number of bytes through it, it closes every relayed connection and stops
// listening, so that the client sees its connection drop and any reconnect refused. Made to freeze instead, it
// plays a server that stops (kill -STOP, a hung host): the connections stay open but nothing more passes, and
// new ones are taken by the kernel but never answered.
class CuttingProxy {
public:
    enum class Mode { CUT, FREEZE };
    // Listens on 127.0.0.1, or on ::1 when asked (a relay that never cuts: a negative limit in CUT mode).
    CuttingProxy(const QString &serverHost, int serverPort, qint64 cutAfterClientBytes, Mode mode = Mode::CUT,
                 bool listenOnIpv6 = false);
    ~CuttingProxy();
    CuttingProxy(const CuttingProxy &) = delete;
    CuttingProxy &operator=(const CuttingProxy &) = delete;

    int port() const { return m_port; }
    bool hasCut() const { return m_cut.load(); }

private:
    void relay();

    QString m_serverHost;
    int m_serverPort;
    qint64 m_cutAfter;
    Mode m_mode;
    int m_listener = -1;
    int m_port = 0;
    int m_wakeup[2] = {-1, -1};
    std::atomic<bool> m_cut{false};
    std::thread m_thread;
};

} // namespace palvorenth::test
