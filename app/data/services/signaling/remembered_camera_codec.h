// SPDX-License-Identifier: MIT
#pragma once

#include "data/services/signaling/signaling_message.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

// The remembering messages' members, for SignalingMessageCodec. One that
// does not hold together is dropped: being remembered is an offer, and a
// broken one must never end a session.
namespace RememberedCameraCodec {

// A P-256 SubjectPublicKeyInfo is 91 bytes; room for nothing much more.
constexpr std::size_t maxKeySize = 256;

std::optional<SignalingMessage> decode(const std::string &type, const nlohmann::json &message);

void encode(const RememberOfferMessage &message, nlohmann::ordered_json &json);
void encode(const RememberMeMessage &message, nlohmann::ordered_json &json);
void encode(const RememberedMessage &message, nlohmann::ordered_json &json);

} // namespace RememberedCameraCodec
