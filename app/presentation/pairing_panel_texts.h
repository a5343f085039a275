// SPDX-License-Identifier: MIT
#pragma once

#include "domain/models/remembered_camera.h"

#include <QString>

#include <vector>

class SessionController;

// What the receiver's pairing panel says about the link it shows: the
// address to type, the title, the explanation and the note under the code,
// for Wi-Fi (the app's link or the browser's page) and for the USB cable.
class PairingPanelTexts {
public:
    // `usb`: the screen shows the USB receiver (whether or not it runs yet).
    PairingPanelTexts(const SessionController *controller, bool usb, bool browserCodeShown);

    QString address() const;
    // What the copy button puts on the clipboard: everything a phone needs,
    // token included.
    QString copiedLink() const;
    QString title() const;
    QString explanation() const;
    QString usbTileLabel() const;
    QString tokenNote() const;
    // While a Wi-Fi receiver shows its code, the remembered cameras that may
    // come back without it ("Waiting for Pixel 7…"); empty otherwise.
    QString rememberedWaiting() const;
    // Most recently seen first, as the store lists them.
    static QString waitingFor(const std::vector<RememberedCamera> &cameras);

    // An ADB model name as people read it ("Pixel_7" is "Pixel 7").
    static QString modelLabel(const QString &model);

private:
    bool hasUsbPhone() const;

    const SessionController *m_controller;
    bool m_usb;
    bool m_browserCodeShown;
};
