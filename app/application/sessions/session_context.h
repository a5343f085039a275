// SPDX-License-Identifier: MIT
#pragma once

#include "domain/models/usb_device.h"

#include <QList>

class NetworkDeviceChoice;
class QualityChoice;
class RememberedCameraStore;
class ReceiverDisplay;
class SessionRenderers;
class SessionSettings;
struct SessionServices;

// The phones plugged in and the one chosen: the controller's device list,
// which a USB receiver also updates from what it sees.
struct UsbPhones {
    QList<UsbDevicePtr> devices;
    UsbDevicePtr selected;
};

// What a session works with and does not own: the services, the user's
// settings and choices, the renderers. The controller holds all of it and
// outlives every session it makes.
struct SessionContext {
    SessionServices &services;
    SessionSettings &settings;
    ReceiverDisplay &display;
    QualityChoice &quality;
    NetworkDeviceChoice &network;
    SessionRenderers &renderers;
    UsbPhones &phones;
    RememberedCameraStore &rememberedCameras;
};
