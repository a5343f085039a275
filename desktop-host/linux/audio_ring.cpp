// SPDX-License-Identifier: MIT
#include "audio_ring.h"

#include <algorithm>
#include <cstring>

AudioRing::AudioRing(int capacityFrames, int channels)
    : m_channels(std::max(1, channels)),
      m_samples(size_t(std::max(1, capacityFrames)) * size_t(m_channels)),
      m_capacity(std::max(1, capacityFrames))
{
}

void AudioRing::write(const int16_t *samples, int frames)
{
    if (!samples || frames <= 0)
        return;
    // Only the newest that fits can matter.
    if (frames > m_capacity) {
        samples += size_t(frames - m_capacity) * size_t(m_channels);
        frames = m_capacity;
    }
    const std::lock_guard<std::mutex> guard(m_lock);
    dropOldest(m_count + frames - m_capacity);
    int end = (m_start + m_count) % m_capacity;
    int left = frames;
    while (left > 0) {
        const int run = std::min(left, m_capacity - end);
        std::memcpy(&m_samples[size_t(end) * size_t(m_channels)], samples, size_t(run) * size_t(m_channels) * 2);
        samples += size_t(run) * size_t(m_channels);
        left -= run;
        end = (end + run) % m_capacity;
    }
    m_count += frames;
}

int AudioRing::read(int16_t *out, int frames, int keepFrames)
{
    if (!out || frames <= 0)
        return 0;
    const std::lock_guard<std::mutex> guard(m_lock);
    dropOldest(m_count - frames - std::max(0, keepFrames));
    const int sound = std::min(frames, m_count);
    int done = 0;
    while (done < sound) {
        const int run = std::min(sound - done, m_capacity - m_start);
        std::memcpy(out + size_t(done) * size_t(m_channels), &m_samples[size_t(m_start) * size_t(m_channels)],
            size_t(run) * size_t(m_channels) * 2);
        done += run;
        m_start = (m_start + run) % m_capacity;
    }
    m_count -= sound;
    std::memset(out + size_t(sound) * size_t(m_channels), 0, size_t(frames - sound) * size_t(m_channels) * 2);
    return sound;
}

int AudioRing::waiting() const
{
    const std::lock_guard<std::mutex> guard(m_lock);
    return m_count;
}

void AudioRing::dropOldest(int frames)
{
    if (frames <= 0)
        return;
    frames = std::min(frames, m_count);
    m_start = (m_start + frames) % m_capacity;
    m_count -= frames;
}
