#include "remote/pairing_attempt_throttle.h"

#include <QDeadlineTimer>

#include <algorithm>

namespace {

// An address is forgotten this long after its last failure, once the table is large.
constexpr qint64 staleAfterMs = 15 * 60 * 1000;
constexpr qsizetype tableSizeBeforeCleanup = 1024;

constexpr qsizetype largestTable = 4096;

// The address itself; IPv4 peers of a dual-stack listener arrive as "::ffff:a.b.c.d".
QHostAddress exact(const QHostAddress &peer) {
    bool isV4 = false;
    const quint32 v4 = peer.toIPv4Address(&isV4);
    return isV4 ? QHostAddress(v4) : QHostAddress(peer.toIPv6Address());
}

// Where failures are counted. An IPv6 host picks freely inside its /64, so the prefix
// is the peer.
QHostAddress normalized(const QHostAddress &peer) {
    const QHostAddress address = exact(peer);
    if (address.protocol() == QAbstractSocket::IPv4Protocol) {
        return address;
    }
    Q_IPV6ADDR bytes = address.toIPv6Address();
    for (int i = 8; i < 16; ++i) {
        bytes[i] = 0;
    }
    return QHostAddress(bytes);
}

} // namespace

PairingAttemptThrottle::PairingAttemptThrottle(Clock clock)
    : m_clock(std::move(clock)) {}

qint64 PairingAttemptThrottle::now() const {
    if (m_clock) {
        return m_clock();
    }
    return QDeadlineTimer::current().deadline();
}

bool PairingAttemptThrottle::isLockedOut(const QHostAddress &peer) const {
    // Every host of a network shares its /64 (and every link-local address fe80::/64):
    // an address that has shown the code is not locked out by its neighbours' failures.
    if (m_authorized.contains(exact(peer))) {
        return false;
    }
    const auto found = m_peers.constFind(normalized(peer));
    return found != m_peers.cend() && now() < found->lockedUntil;
}

void PairingAttemptThrottle::recordFailure(const QHostAddress &peer) {
    if (m_peers.size() >= tableSizeBeforeCleanup) {
        forgetStalePeers();
    }
    m_authorized.remove(exact(peer));
    Peer &entry = m_peers[normalized(peer)];
    const qint64 time = now();
    entry.failures += 1;
    entry.lastFailure = time;
    if (entry.failures >= freeFailures) {
        const int doublings = std::min(entry.failures - freeFailures, 20);
        entry.lockedUntil = time + std::min(firstDelayMs << doublings, longestDelayMs);
    }
}

void PairingAttemptThrottle::recordSuccess(const QHostAddress &peer) {
    const QHostAddress address = exact(peer);
    if (m_authorized.size() >= largestTable) {
        m_authorized.clear();
    }
    m_authorized.insert(address);
    // A success clears only its own address: the rest of a /64 keeps its count.
    if (normalized(address) == address) {
        m_peers.remove(address);
    }
}

void PairingAttemptThrottle::forgetStalePeers() {
    const qint64 time = now();
    m_peers.removeIf([time](const auto &entry) {
        return entry.value().lockedUntil <= time && time - entry.value().lastFailure > staleAfterMs;
    });
    while (m_peers.size() >= largestTable) {
        const auto oldest =
            std::min_element(m_peers.begin(), m_peers.end(),
                             [](const Peer &a, const Peer &b) { return a.lastFailure < b.lastFailure; });
        m_peers.erase(oldest);
    }
}
