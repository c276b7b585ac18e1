#include "shell/port_probe.h"

#include <QTcpSocket>

#include <arpa/inet.h>
#include <cmath>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace PortProbe {

bool isOpen(const QString &host, quint16 port, double timeout) {
    const int timeoutMs = std::isfinite(timeout) && timeout > 0 ? int(std::ceil(timeout * 1000.0)) : 0;
    // A socket of its own on the calling thread: waitForConnected runs without an event loop.
    QTcpSocket socket;
    socket.connectToHost(host, port);
    const bool reachable = socket.waitForConnected(timeoutMs);
    socket.abort();
    return reachable;
}

} // namespace PortProbe

namespace PortProbe {

bool canBind(const QString &ipv4Address, quint16 port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    if (inet_pton(AF_INET, ipv4Address.toLatin1().constData(), &address.sin_addr) != 1) {
        return false;
    }
    const int descriptor = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (descriptor < 0) {
        // No socket to test with: nothing says the port is taken.
        return true;
    }
    const int reuse = 1;
    ::setsockopt(descriptor, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    const bool bound = ::bind(descriptor, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    ::close(descriptor);
    return bound;
}

} // namespace PortProbe
