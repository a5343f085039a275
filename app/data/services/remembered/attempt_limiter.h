// SPDX-License-Identifier: MIT
#pragma once

#include <QHash>
#include <QString>

#include <chrono>

// Bounds how often one address may try to prove a camera: a burst of
// `burst` attempts, then one more every `refill`. Whatever an address sends,
// it costs the receiver no more than that.
class AttemptLimiter {
public:
    using Clock = std::chrono::steady_clock;

    static constexpr int burst = 5;
    static constexpr std::chrono::milliseconds refill { 1000 };
    // Addresses followed at once; the quietest is dropped beyond.
    static constexpr qsizetype maxAddresses = 256;

    // Takes one attempt for `address` at `now`; false when it has none left.
    bool take(const QString &address, Clock::time_point now);
    // How long until `address` has an attempt again (zero when it has one).
    std::chrono::seconds retryAfter(const QString &address, Clock::time_point now) const;

private:
    struct Bucket {
        double attempts = burst;
        Clock::time_point updated;
    };
    static double refilled(const Bucket &bucket, Clock::time_point now);

    QHash<QString, Bucket> m_buckets;
};
