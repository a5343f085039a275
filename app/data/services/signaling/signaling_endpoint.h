// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QtGlobal>

// Where a hosting receiver can be reached: the address that goes into the
// pairing link and the port its server listens on.
struct SignalingEndpoint {
    QString address;
    quint16 port = 0;
};
