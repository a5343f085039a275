// SPDX-License-Identifier: MIT
#pragma once

#include "data/platform/capture_device.h"

#include <optional>
#include <vector>

// The cameras and microphones of this machine. With KESTROVA_TEST_CAMERA set
// only test cameras are listed: its value is one camera's accepted modes
// ("1280x720@30,1920x1080@30"); ";" separates further test cameras, and
// KESTROVA_TEST_CAMERA_IMAGE may name a picture file that they all show in
// place of their pattern (see TestCameraSource). With
// KESTROVA_TEST_MICROPHONE set (non-empty) only the test microphone is.
//
// Desktops have no facing: "front" is the first camera, "back" the next one
// (the first again when there is only one), and switching cycles through all.
namespace CameraDevices {

std::vector<CaptureDevice> cameras();
std::vector<CaptureDevice> microphones();

// Index in `cameras()` for a facing, and the one after `current` when switching.
std::size_t indexForFacing(std::size_t count, bool frontCamera);
std::size_t nextIndex(std::size_t count, std::size_t current);

// Whether the camera can deliver exactly this size at this frame rate.
bool supports(const CaptureDevice &camera, const VideoMode &mode);

// A bin with one "src" pad giving raw I420 video in `mode`, or raw audio
// for a microphone (mode ignored). Empty when the device cannot be opened.
GstElementPtr createSource(const CaptureDevice &device, const VideoMode &mode);

} // namespace CameraDevices
