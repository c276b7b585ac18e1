#include "shell/port_probe.h"

#include <QTcpSocket>

#include <cmath>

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
