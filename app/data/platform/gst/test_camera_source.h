// SPDX-License-Identifier: MIT
#pragma once

#include "data/platform/gst/gst_ptr.h"
#include "data/platform/video_mode.h"

// The synthetic camera for machines without one (KESTROVA_TEST_CAMERA): a
// live moving pattern in I420 with a frame counter, and the capture time
// stamped into every frame (see FrameStamp) so latency can be measured at
// the far end. `index` picks the pattern, so two test cameras differ.
namespace TestCameraSource {

// A bin with one "src" pad producing exactly `mode`.
GstElementPtr create(int index, const VideoMode &mode);

} // namespace TestCameraSource
