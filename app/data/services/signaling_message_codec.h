// SPDX-License-Identifier: MIT
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

// Turns signalling frames into messages and back. Messages are JSON objects
// with a text member "type".
class SignalingMessageCodec {
public:
    // Deeper nesting than any message needs is refused rather than parsed,
    // so a hostile frame cannot cost more than its size.
    static constexpr int maxDepth = 32;

    // The object held by one text frame; nothing when the frame holds valid
    // JSON that is not an object. Throws nlohmann::json::exception for text
    // that is not JSON (or nests deeper than `maxDepth`).
    static std::optional<nlohmann::json> decode(std::string_view text);

    // The frame text for `message`: "type" first, then the members the
    // protocol defines for that type in their defined order, then any others.
    // Text that is not valid UTF-8 is replaced rather than refused.
    static std::string encode(const nlohmann::json &message);
};
