#include "remote/pairing_attempt_throttle.h"

#include <QDeadlineTimer>

#include <algorithm>

namespace {

// An address is forgotten this long after its last failure, once the table is large.
constexpr qint64 staleAfterMs = 15 * 60 * 1000;
constexpr qsizetype tableSizeBeforeCleanup = 1024;

constexpr qsizetype largestTable = 4096;

// IPv4 peers of a dual-stack listener arrive as "::ffff:a.b.c.d": count them as one
// address. IPv6 peers count by their whole address: every host of a network shares its
// /64 (and every link-local address fe80::/64), so a neighbour's failures must not lock
// the paired phone out.
QHostAddress normalized(const QHostAddress &peer) {
    bool isV4 = false;
    const quint32 v4 = peer.toIPv4Address(&isV4);
    if (isV4) {
        return QHostAddress(v4);
    }
    return QHostAddress(peer.toIPv6Address());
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
    const auto found = m_peers.constFind(normalized(peer));
    return found != m_peers.cend() && now() < found->lockedUntil;
}

void PairingAttemptThrottle::recordFailure(const QHostAddress &peer) {
    if (m_peers.size() >= tableSizeBeforeCleanup) {
        forgetStalePeers();
    }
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
    m_peers.remove(normalized(peer));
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
