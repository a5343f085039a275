// SPDX-License-Identifier: MIT
#pragma once

#include <QVideoFrame>

#include <gst/gst.h>

// Copies a raw I420 sample out of the pipeline into a QVideoFrame that the
// main thread may keep after the GStreamer buffer is gone. Invalid frame for
// anything else.
QVideoFrame videoFrameFromSample(GstSample *sample);
