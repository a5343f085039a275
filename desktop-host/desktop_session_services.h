// SPDX-License-Identifier: MIT
#pragma once

#include "application/session_services.h"

class Messenger;
class VirtualCameraHost;

// The live session services as this desktop program runs them, over its own
// virtual camera. A computer is where the picture is wanted: a fresh install
// opens the receiver, and a stored role still wins.
SessionServices desktopSessionServices(Messenger &messenger, VirtualCameraHost &virtualCameraHost);
