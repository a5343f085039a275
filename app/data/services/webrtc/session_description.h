// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// One side of an offer/answer exchange: the SDP text and its type,
// "offer" or "answer".
struct SessionDescription {
    QString sdp;
    QString type;
};
