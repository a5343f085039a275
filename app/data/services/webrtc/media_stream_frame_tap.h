// SPDX-License-Identifier: MIT
#pragma once

typedef struct _GstSample GstSample;

// Takes each decoded picture of a stream on the engine's thread, as it
// leaves the decoder, whether or not the main thread shows it: for a
// consumer (the virtual camera) that must neither wait for a busy main
// thread nor hold it up. It must return quickly and not keep the thread.
class MediaStreamFrameTap {
public:
    virtual ~MediaStreamFrameTap() = default;
    virtual void onDecodedSample(GstSample *sample) = 0;
};
