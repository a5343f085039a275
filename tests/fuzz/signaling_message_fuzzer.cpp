// SPDX-License-Identifier: MIT
// Every text frame a peer sends goes through the decoder; whatever decodes
// to a message we could send must encode again into a frame that decodes to
// the same message.
#include "data/services/signaling/signaling_message_codec.h"
#include "domain/errors/format_error.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::optional<SignalingMessage> message;
    try {
        message = SignalingMessageCodec::decode(std::string_view(reinterpret_cast<const char *>(data), size));
    } catch (const FormatError &) {
        return 0;
    }
    if (!message || std::holds_alternative<MalformedMessage>(*message))
        return 0;
    const std::string frame = SignalingMessageCodec::encode(*message);
    const auto again = SignalingMessageCodec::decode(frame);
    if (!again || *again != *message)
        std::abort();
    return 0;
}
