/*
 * Opens a loopback TCP socket in the constructor, remembers the port the system gave it and closes
 * the socket in the destructor.
 */
#include "support/db/SilentListener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace palvorenth::test {

SilentListener::SilentListener() {
    m_socket = ::socket(AF_INET, SOCK_STREAM, 0);
    if (m_socket < 0)
        throw std::runtime_error("socket() failed");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    // A constructor that throws never gets its destructor run, so the socket is closed by hand
    // here.
    if (::bind(m_socket, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || ::listen(m_socket, 16) != 0) {
        ::close(m_socket);
        throw std::runtime_error("bind/listen on loopback failed");
    }
    // Port 0 let the system choose; only now can the real number be read back.
    socklen_t length = sizeof address;
    ::getsockname(m_socket, reinterpret_cast<sockaddr *>(&address), &length);
    m_port = ntohs(address.sin_port);
}

SilentListener::~SilentListener() {
    if (m_socket >= 0)
        ::close(m_socket);
}

} // namespace palvorenth::test
