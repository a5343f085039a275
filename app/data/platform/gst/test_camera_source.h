// SPDX-License-Identifier: MIT
#pragma once

#include "data/platform/gst/gst_ptr.h"
#include "data/platform/video_mode.h"
#include "domain/models/camera_control.h"

#include <QtGlobal>

// The synthetic camera for machines without one (KESTROVA_TEST_CAMERA): a
// live moving pattern in I420 with a frame counter, and the capture time
// stamped into every frame (see FrameStamp) so latency can be measured at
// the far end. `index` picks the pattern, so two test cameras differ.
//
// With KESTROVA_TEST_CAMERA_IMAGE naming a picture file, every test camera
// shows that picture instead, fitted into the frame on black and left
// untouched (no moving square, counter or stamp, which could cover what a
// test wants read from it, such as a QR code).
namespace TestCameraSource {

// A bin with one "src" pad producing exactly `mode`; empty when the
// picture file cannot be read.
GstElementPtr create(int index, const VideoMode &mode);

// The mark of the camera's point (TestCameraControls): a light square outline
// centred on it, drawn into a frame's luma plane.
void drawPointMarker(quint8 *luma, int stride, int width, int height, CameraPoint point);

} // namespace TestCameraSource
