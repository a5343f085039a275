// SPDX-License-Identifier: MIT
#pragma once

#include "data/platform/gst/gst_ptr.h"

#include <mutex>

typedef struct _GstAppSink GstAppSink;

// An app recording from Kestrova Microphone through PipeWire: how much sound
// came, and how loud its last tenth of a second was.
class MicrophoneReader {
public:
    MicrophoneReader();
    ~MicrophoneReader();

    // Seconds of sound read so far.
    double seconds() const;
    // Root mean square of the last 100 ms, 0..1.
    double level() const;

private:
    static GstFlowReturn onSample(GstAppSink *sink, gpointer data);

    GstElementPtr m_pipeline;
    mutable std::mutex m_mutex;
    long long m_samples = 0;
    double m_level = 0;
};
