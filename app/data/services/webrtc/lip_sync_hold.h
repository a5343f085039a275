// SPDX-License-Identifier: MIT
#pragma once

#include "data/platform/gst/gst_ptr.h"

#include <mutex>

// Keeps the picture beside its sound. Decoded pictures are shown as soon as
// they are ready, but the sound plays against the clock behind its jitter
// buffer and the speaker's own buffer, so it comes later than the picture
// captured with it. Each picture is therefore held until the moment the
// sound of its capture instant plays: its time in the stream plus the
// latency the sound's sinks run at. A picture that is late already goes on
// at once, and no picture is ever held longer than `kMaxHoldMs`: a clock
// that jumped must not freeze the picture.
class LipSyncHold {
public:
    static constexpr int kMaxHoldMs = 250;

    // Any thread: the sink that plays the sound against the clock, whose
    // latency the pictures wait for; none (the default) holds nothing.
    void followSound(GstElement *clockedSink);
    // Streaming thread: waits until `sample`, about to reach `videoSink`, is
    // due beside its sound. Returns at once without a sound to follow.
    void wait(GstElement *videoSink, GstSample *sample) const;

private:
    mutable std::mutex m_mutex;
    GstElementPtr m_sound;
};
