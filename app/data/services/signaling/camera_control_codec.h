// SPDX-License-Identifier: MIT
#pragma once

#include "data/services/signaling/signaling_message.h"

#include <nlohmann/json.hpp>

#include <optional>

// The camera-control messages' members, for SignalingMessageCodec. What does
// not fit is dropped: a broken or unknown control never ends a session, and a
// peer that does not know these messages never sees them matter.
namespace CameraControlCodec {

// The most controls one message may list; the rest are dropped.
constexpr std::size_t maxControls = 16;

std::optional<SignalingMessage> decodeControls(const nlohmann::json &message);
std::optional<SignalingMessage> decodeRequest(const nlohmann::json &message);
std::optional<SignalingMessage> decodeAnswer(const nlohmann::json &message);

void encode(const CameraControlsMessage &message, nlohmann::ordered_json &json);
void encode(const SetCameraControlMessage &message, nlohmann::ordered_json &json);
void encode(const CameraControlMessage &message, nlohmann::ordered_json &json);

} // namespace CameraControlCodec
