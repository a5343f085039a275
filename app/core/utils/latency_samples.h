// SPDX-License-Identifier: MIT
#pragma once

#include <QtGlobal>

#include <cstddef>
#include <optional>
#include <vector>

// The most recent latency figures of a stream (a bounded ring, so a long
// session keeps a fixed amount), with the count of every figure ever added
// and their percentiles.
class LatencySamples {
public:
    static constexpr std::size_t kCapacity = 2000;

    void add(double latencyMs);
    void clear();

    // Every figure added since the last clear, including those the ring let go.
    quint64 count() const { return m_count; }
    std::optional<double> last() const { return m_last; }
    // Nearest-rank percentile (0..1) of the figures held; none while empty.
    std::optional<double> percentile(double p) const;
    // The figures added after the first `count` (oldest first), as far as
    // the ring still holds them.
    std::vector<double> since(quint64 count) const;

private:
    std::vector<double> m_samples;
    std::size_t m_next = 0; // once full: the oldest sample
    quint64 m_count = 0;
    std::optional<double> m_last;
};
