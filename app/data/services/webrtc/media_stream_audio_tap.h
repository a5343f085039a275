// SPDX-License-Identifier: MIT
#pragma once

typedef struct _GstSample GstSample;

// Takes each decoded piece of a stream's sound on the engine's thread, as it
// leaves the decoder and before the speaker's clock holds it back: for a
// consumer (the virtual microphone) that keeps its own pace. It must return
// quickly and not keep the thread.
class MediaStreamAudioTap {
public:
    virtual ~MediaStreamAudioTap() = default;
    virtual void onDecodedAudio(GstSample *sample) = 0;
};
