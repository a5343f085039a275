// SPDX-License-Identifier: MIT
#include "data/services/remembered/attempt_limiter.h"

#include <algorithm>
#include <cmath>

// Gives each address a bucket of attempts that refills with time, computed on demand instead of by
// a timer. take() and retryAfter() both go through this method, but only take() writes the result
// back. At one attempt per 1000 ms, a bucket with 2 left holds 3.5 after 1.5 seconds, and never
// more than 5.
double AttemptLimiter::refilled(const Bucket &bucket, Clock::time_point now)
{
    const double elapsed = std::chrono::duration<double>(std::max(now - bucket.updated, Clock::duration::zero())).count();
    const double perSecond = 1000.0 / static_cast<double>(refill.count());
    return std::min<double>(burst, bucket.attempts + elapsed * perSecond);
}

bool AttemptLimiter::take(const QString &address, Clock::time_point now)
{
    auto found = m_buckets.find(address);
    if (found == m_buckets.end()) {
        if (m_buckets.size() >= maxAddresses) {
            // The address with the most attempts left loses least by being forgotten.
            auto fullest = std::max_element(m_buckets.begin(), m_buckets.end(),
                [&](const Bucket &a, const Bucket &b) { return refilled(a, now) < refilled(b, now); });
            m_buckets.erase(fullest);
        }
        found = m_buckets.insert(address, Bucket { double(burst), now });
    }
    Bucket &bucket = *found;
    // Stored even when the attempt is refused, so fractions add up and a refusal costs nothing.
    bucket.attempts = refilled(bucket, now);
    bucket.updated = now;
    if (bucket.attempts < 1.0)
        return false;
    bucket.attempts -= 1.0;
    return true;
}

std::chrono::seconds AttemptLimiter::retryAfter(const QString &address, Clock::time_point now) const
{
    const auto found = m_buckets.constFind(address);
    if (found == m_buckets.constEnd())
        return std::chrono::seconds(0);
    const double missing = 1.0 - refilled(*found, now);
    if (missing <= 0)
        return std::chrono::seconds(0);
    // Rounded up: with 0.25 attempts left, 0.75 seconds are missing and 1 is reported.
    return std::chrono::seconds(
        static_cast<long>(std::ceil(missing * static_cast<double>(refill.count()) / 1000.0)));
}
