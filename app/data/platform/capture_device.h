// SPDX-License-Identifier: MIT
#pragma once

#include "data/platform/gst/gst_ptr.h"
#include "data/platform/video_mode.h"

#include <QString>

#include <vector>

// A camera or microphone the machine offers: a GstDeviceMonitor device, or
// one of the synthetic test devices (then `device` is empty).
struct CaptureDevice {
    QString name;
    QString kind; // "video" or "audio"
    GstDevicePtr device;
    int testIndex = -1;
    std::vector<VideoMode> testModes; // the modes a test camera accepts

    bool isTest() const { return testIndex >= 0; }
};
