#pragma once

#include <QString>

// Whether a TCP connection to a host and port succeeds within a time limit.
namespace PortProbe {

// Blocks the caller for at most `timeout` seconds; callable from any thread.
// No data is sent; the connection is closed before returning.
bool isOpen(const QString &host, quint16 port, double timeout);

} // namespace PortProbe
