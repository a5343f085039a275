// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

// Where a phone's browser finds the camera page of a hosting receiver, and
// the fingerprint of the certificate it will be shown.
struct CameraPageEndpoint {
    quint16 port = 0;
    QString sha256Fingerprint;
};

// Where a hosting receiver can be reached: the address that goes into the
// pairing link and the port its server listens on; with the camera page
// when it is served.
struct SignalingEndpoint {
    QString address;
    quint16 port = 0;
    std::optional<CameraPageEndpoint> cameraPage;
};
