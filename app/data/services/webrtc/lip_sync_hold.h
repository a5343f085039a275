// SPDX-License-Identifier: MIT
#pragma once

#include <gst/gst.h>

// Keeps the picture beside its sound. Decoded pictures are shown as soon as
// they are ready, but the sound plays against the clock behind its jitter
// buffer and the speaker's own buffer, so it comes later than the picture
// captured with it. Each picture is therefore held until the moment the
// sound of its capture instant plays: its time in the stream plus the
// latency the sound's sinks run at, plus what the sound server adds. A
// picture that is late already goes on at once, and no picture is ever held
// longer than `kMaxHoldMs`: a clock that jumped must not freeze the picture.
class LipSyncHold {
public:
    static constexpr int kMaxHoldMs = 250;
    // What the sound takes after its sink lets it go: the sound server's
    // period and buffer. Measured (the A/V bench row): without it the sound
    // came 25 to 30 ms after its picture, at the window and the devices.
    static constexpr int kSoundOutputDelayMs = 25;

    LipSyncHold();
    ~LipSyncHold();
    LipSyncHold(const LipSyncHold &) = delete;
    LipSyncHold &operator=(const LipSyncHold &) = delete;

    // Any thread: the sink that plays the sound against the clock, whose
    // latency the pictures wait for; none (the default) holds nothing. It
    // is not kept alive from here: the sink holds what holds this.
    void followSound(GstElement *clockedSink);
    // Streaming thread: waits until `sample`, about to reach `videoSink`, is
    // due beside its sound. Returns at once without a sound to follow.
    void wait(GstElement *videoSink, GstSample *sample) const;

private:
    mutable GWeakRef m_sound;
};
