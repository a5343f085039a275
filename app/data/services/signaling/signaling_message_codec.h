// SPDX-License-Identifier: MIT
#pragma once

#include "data/services/signaling/signaling_message.h"

#include <optional>
#include <string>
#include <string_view>

// Turns signalling frames into typed messages and back; the only place that
// knows the wire format (JSON objects with a text member "type").
class SignalingMessageCodec {
public:
    // Deeper nesting than any message needs is refused rather than parsed,
    // so a hostile frame cannot cost more than its size.
    static constexpr int maxDepth = 32;

    // The message one text frame holds. Nothing for JSON that is not an
    // object, for an unknown "type", and for messages the protocol says to
    // ignore (a candidate without text "candidate", a quality that is not
    // text). A known message whose members are of the wrong kind decodes as
    // MalformedMessage with the sentence the session fails with. Throws
    // FormatError for text that is not JSON or nests deeper than `maxDepth`.
    static std::optional<SignalingMessage> decode(std::string_view text);

    // The frame text: "type" first, then the members in the order peers
    // expect them. Text that is not valid UTF-8 is replaced rather than
    // refused. A MalformedMessage is never sent: it encodes as an empty text.
    static std::string encode(const SignalingMessage &message);

    // The protocol's "type" of a message, for logs ("malformed" for one that
    // broke the protocol).
    static QString typeName(const SignalingMessage &message);
};
