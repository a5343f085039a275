// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// A fresh one-time pairing token: 24 base64url characters from the system's
// random source.
QString newPairingToken();
