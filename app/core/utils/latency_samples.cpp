// SPDX-License-Identifier: MIT
#include "core/utils/latency_samples.h"

#include <algorithm>

// Keeps recent figures in a vector that grows to its capacity and is then overwritten in place,
// oldest first. The total count runs on past that point, and readers use it with the write
// position to put the figures back in time order.
void LatencySamples::add(double latencyMs)
{
    m_last = latencyMs;
    ++m_count;
    if (m_samples.size() < kCapacity) {
        m_samples.push_back(latencyMs);
        return;
    }
    m_samples[m_next] = latencyMs;
    m_next = (m_next + 1) % kCapacity;
}

void LatencySamples::clear()
{
    m_samples.clear();
    m_next = 0;
    m_count = 0;
    m_last.reset();
}

std::optional<double> LatencySamples::percentile(double p) const
{
    if (m_samples.empty())
        return std::nullopt;
    std::vector<double> sorted = m_samples;
    std::sort(sorted.begin(), sorted.end());
    // Adding 0.5 rounds to the nearest index: p 0.95 of 2000 figures gives 1899.55, so index 1899.
    const std::size_t index = std::min(sorted.size() - 1, std::size_t(p * double(sorted.size() - 1) + 0.5));
    return sorted[index];
}

std::vector<double> LatencySamples::since(quint64 count) const
{
    const std::size_t held = m_samples.size();
    // A `count` above the total, as one kept from before a clear, yields nothing rather than
    // wrapping round.
    const quint64 wanted = m_count > count ? m_count - count : 0;
    const std::size_t taken = std::size_t(std::min<quint64>(wanted, held));
    const std::size_t oldest = held < kCapacity ? 0 : m_next;
    std::vector<double> out;
    out.reserve(taken);
    // With 2005 added and `count` 2003, slots 3 and 4 are read.
    for (std::size_t i = held - taken; i < held; ++i)
        out.push_back(m_samples[(oldest + i) % held]);
    return out;
}
