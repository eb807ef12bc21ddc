/*
 * Relays TCP connections between loopback clients and a server on one background thread, and
 * breaks them off once the clients have sent enough bytes. The constructor opens the listening
 * socket and the wake-up pipe before it starts the thread, which then alone uses the sockets until
 * the destructor has joined it. The destructor ends the loop by writing one byte into the pipe.
 * m_cut is atomic because hasCut() may read it from another thread.
 */
#include "CuttingProxy.h"

#include <arpa/inet.h>
#include <limits>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace palvorenth::test {

CuttingProxy::CuttingProxy(const QString &serverHost, int serverPort, qint64 cutAfterClientBytes, Mode mode,
                           bool listenOnIpv6)
    : m_serverHost(serverHost), m_serverPort(serverPort), m_cutAfter(cutAfterClientBytes), m_mode(mode) {
    // With a limit of -1 the test clientBytes > m_cutAfter would hold at 0 bytes and cut at once,
    // so a negative limit becomes one that is out of reach.
    if (m_mode == Mode::CUT && m_cutAfter < 0)
        m_cutAfter = std::numeric_limits<qint64>::max();
    if (listenOnIpv6) {
        m_listener = ::socket(AF_INET6, SOCK_STREAM, 0);
        sockaddr_in6 address{};
        address.sin6_family = AF_INET6;
        address.sin6_addr = in6addr_loopback;
        ::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address);
        socklen_t length = sizeof address;
        ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length);
        m_port = ntohs(address.sin6_port);
    } else {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        ::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address);
        // Bound to port 0, the socket gets a free port from the kernel, which has to be read back.
        socklen_t length = sizeof address;
        ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length);
        m_port = ntohs(address.sin_port);
    }
    ::listen(m_listener, 16);
    if (::pipe(m_wakeup) != 0) {
        m_wakeup[0] = m_wakeup[1] = -1;
    }
    // A negative limit: frozen from the start, a listener that accepts and never answers.
    if (m_mode == Mode::FREEZE && m_cutAfter < 0)
        m_cut = true;
    m_thread = std::thread([this] { relay(); });
}

CuttingProxy::~CuttingProxy() {
    if (m_wakeup[1] >= 0) {
        const char stop = 'x';
        [[maybe_unused]] const auto written = ::write(m_wakeup[1], &stop, 1);
    }
    // The join comes before the closing, so that the thread cannot poll a closed descriptor.
    // m_listener is read after it, when relay() may have set it to -1.
    if (m_thread.joinable()) {
        m_thread.join();
    }
    for (const int fd : {m_listener, m_wakeup[0], m_wakeup[1]}) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
}

void CuttingProxy::relay() {
    // Pairs of (client, server) sockets.
    std::vector<std::pair<int, int>> links;
    // Summed over all connections, and only from client to server.
    qint64 clientBytes = 0;
    const auto closeAll = [&] {
        for (const auto &[client, server] : links) {
            ::shutdown(client, SHUT_RDWR);
            ::close(client);
            ::close(server);
        }
        links.clear();
    };
    char buffer[16384];
    for (;;) {
        std::vector<pollfd> fds;
        fds.push_back({m_wakeup[0], POLLIN, 0});
        if (m_cut.load() && m_mode == Mode::FREEZE) {
            // Frozen: everything stays open and nothing moves until the proxy is destroyed.
            ::poll(fds.data(), fds.size(), -1);
            break;
        }
        if (m_listener >= 0) {
            fds.push_back({m_listener, POLLIN, 0});
        }
        for (const auto &[client, server] : links) {
            fds.push_back({client, POLLIN, 0});
            fds.push_back({server, POLLIN, 0});
        }
        if (::poll(fds.data(), fds.size(), 1000) < 0) {
            break;
        }
        if (fds[0].revents != 0) {
            break;
        }
        std::size_t next = 1;
        if (m_listener >= 0) {
            if (fds[next].revents & POLLIN) {
                // Only the client side can be IPv6. The server is reached over IPv4, and
                // inet_pton() resolves no names, so m_serverHost has to be a dotted address.
                const int client = ::accept(m_listener, nullptr, nullptr);
                const int server = ::socket(AF_INET, SOCK_STREAM, 0);
                sockaddr_in address{};
                address.sin_family = AF_INET;
                address.sin_port = htons(static_cast<uint16_t>(m_serverPort));
                ::inet_pton(AF_INET, m_serverHost.toLatin1().constData(), &address.sin_addr);
                if (client >= 0 && ::connect(server, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0) {
                    links.emplace_back(client, server);
                } else {
                    ::close(server);
                    if (client >= 0)
                        ::close(client);
                }
                continue; // the poll set changed
            }
            ++next;
        }
        // Dead links are removed after the loop, from the back: erasing at once would shift the
        // links against fds.
        std::vector<std::size_t> dead;
        for (std::size_t i = 0; i < links.size(); ++i) {
            const auto [client, server] = links[i];
            for (const bool fromClient : {true, false}) {
                // The poll set holds the pipe, the listener if open, then client and server of
                // each link. With a listener next is 2, so the server of link 1 is fds[5].
                const pollfd &p = fds[next + 2 * i + (fromClient ? 0 : 1)];
                if (!(p.revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                const ssize_t n = ::read(fromClient ? client : server, buffer, sizeof buffer);
                if (n <= 0 || ::write(fromClient ? server : client, buffer, static_cast<size_t>(n)) != n) {
                    dead.push_back(i);
                    // Leaving here lists a link once, so its sockets are not closed twice.
                    break;
                }
                if (fromClient)
                    clientBytes += n;
            }
        }
        for (auto it = dead.rbegin(); it != dead.rend(); ++it) {
            ::close(links[*it].first);
            ::close(links[*it].second);
            links.erase(links.begin() + static_cast<std::ptrdiff_t>(*it));
        }
        // Checked after forwarding: with a limit of 1000, a first read of 1500 bytes still reaches
        // the server whole. Freezing takes effect at the top of the next pass.
        if (!m_cut.load() && clientBytes > m_cutAfter && m_mode == Mode::FREEZE) {
            m_cut = true;
        } else if (!m_cut.load() && clientBytes > m_cutAfter) {
            // The server "dies": every connection drops and nobody can connect any more.
            m_cut = true;
            closeAll();
            ::close(m_listener);
            // Keeps the closed socket out of the poll set and from being closed again by the
            // destructor.
            m_listener = -1;
        }
    }
    closeAll();
}

} // namespace palvorenth::test
