// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <optional>

// A trickled ICE candidate as it crosses the signalling link: the
// "candidate:..." text and the media section it belongs to, named by media id,
// by line index, or both.
struct IceCandidate {
    QString candidate;
    std::optional<QString> sdpMid;
    std::optional<int> sdpMLineIndex;
};
