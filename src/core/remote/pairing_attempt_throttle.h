#pragma once

#include <QHash>
#include <QHostAddress>
#include <QSet>

#include <functional>

// Failed pairing-code attempts per peer address (an IPv6 /64 counting as one). After a
// few failures an address is refused without its code being looked at, for a time that
// doubles with every further failure; a success clears the address and exempts it from
// its neighbours' lockout until it fails itself. Other addresses are unaffected.
class PairingAttemptThrottle {
public:
    // Milliseconds on a monotonic clock.
    using Clock = std::function<qint64()>;

    static constexpr int freeFailures = 5;
    static constexpr qint64 firstDelayMs = 1000;
    static constexpr qint64 longestDelayMs = 5 * 60 * 1000;

    explicit PairingAttemptThrottle(Clock clock = {});

    // True while the address must wait: its attempt is refused unchecked.
    bool isLockedOut(const QHostAddress &peer) const;
    void recordFailure(const QHostAddress &peer);
    void recordSuccess(const QHostAddress &peer);
    qsizetype trackedPeers() const { return m_peers.size(); }

private:
    struct Peer {
        int failures = 0;
        qint64 lastFailure = 0;
        qint64 lockedUntil = 0;
    };

    qint64 now() const;
    void forgetStalePeers();

    Clock m_clock;
    QHash<QHostAddress, Peer> m_peers;
    // Addresses that showed the right code.
    QSet<QHostAddress> m_authorized;
};
