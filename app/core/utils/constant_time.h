// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>

// Same answer, same time, whatever the two hold: a secret check that returns
// early would tell a patient guesser how many leading characters were right.
bool constantTimeEquals(const QByteArray &expected, const QByteArray &presented);
