// SPDX-License-Identifier: MIT
#pragma once

#include "domain/models/pairing_info.h"

#include <QString>

#include <variant>

// `kestrova send --remembered`: a one-time link to the receiver that last
// remembered this camera, earned with its key; or why there is none. A
// receiver that is restarting or busy is asked again for a few seconds.
std::variant<PairingInfo, QString> rememberedReceiverLink();
