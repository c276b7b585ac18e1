#pragma once

#include <QString>

// Whether a TCP connection to a host and port succeeds within a time limit.
namespace PortProbe {

// Blocks the caller for at most `timeout` seconds; callable from any thread.
// No data is sent; the connection is closed before returning.
bool isOpen(const QString &host, quint16 port, double timeout);

// Whether an IPv4 stream socket can be bound to the address and port with the options
// the application's own listeners use (address reuse on, as QTcpServer sets it), so a
// port whose last connection lingers in TIME_WAIT counts as free. The socket neither
// listens nor connects, and is closed before returning.
bool canBind(const QString &ipv4Address, quint16 port);

} // namespace PortProbe
