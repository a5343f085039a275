// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

// Sound waiting between the engine, which hands it over in the pieces it
// decodes, and a reader that takes what its cycle asks for. The reader never
// waits: what is missing it gets as silence. Nor does sound pile up: what
// waits beyond a bound is dropped, oldest first, since sound that waits is
// sound that arrives late in the call.
class AudioRing {
public:
    // Interleaved 16-bit frames of `channels` samples; room for `capacityFrames`.
    AudioRing(int capacityFrames, int channels);

    // Any thread. When the room runs out, the oldest sound gives way.
    void write(const int16_t *samples, int frames);
    // Any thread: `frames` frames into `out`, the oldest waiting first, then
    // silence. Before reading, sound beyond `frames + keepFrames` is dropped.
    // Returns how many frames were sound.
    int read(int16_t *out, int frames, int keepFrames);
    // How many frames wait.
    int waiting() const;

private:
    void dropOldest(int frames);

    const int m_channels;
    std::vector<int16_t> m_samples;
    int m_capacity;
    int m_start = 0;
    int m_count = 0;
    mutable std::mutex m_lock;
};
