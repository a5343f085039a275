// SPDX-License-Identifier: MIT
#pragma once

#include "application/session_services.h"

class Messenger;

// The live session services as this desktop program runs them. A computer
// is where the picture is wanted: a fresh install opens the receiver, and a
// stored role still wins.
SessionServices desktopSessionServices(Messenger &messenger);
