// SPDX-License-Identifier: MIT
#include "data/services/signaling_message_codec.h"

#include <array>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace {

// The members of each message after "type", in the order peers expect them.
const std::vector<std::string> &memberOrder(const std::string &type)
{
    // This table sets an order and filters nothing: encode() skips a listed member the message
    // lacks, and writes unlisted ones after these.
    static const std::vector<std::pair<std::string, std::vector<std::string>>> table = {
        { "offer", { "sdp" } },
        { "answer", { "sdp", "quality" } },
        { "candidate", { "candidate", "mid", "lineIndex" } },
        { "quality", { "quality" } },
        { "request_quality", { "quality" } },
        { "orientation", { "orientation" } },
    };
    // Static like the table, because the function returns a reference that must outlive the call.
    static const std::vector<std::string> none;
    for (const auto &[name, members] : table) {
        if (name == type)
            return members;
    }
    return none;
}

} // namespace

std::optional<nlohmann::json> SignalingMessageCodec::decode(std::string_view text)
{
    const nlohmann::json::parser_callback_t limitDepth = [](int depth, nlohmann::json::parse_event_t event,
                                                             nlohmann::json &) {
        // Only an opening bracket or brace adds nesting, so scalars are not tested. Throwing here
        // stops the parse before the contents are read, and with a type callers already catch for
        // malformed JSON.
        if (depth > maxDepth
            && (event == nlohmann::json::parse_event_t::object_start
                || event == nlohmann::json::parse_event_t::array_start))
            throw nlohmann::json::out_of_range::create(406, "nesting deeper than " + std::to_string(maxDepth), nullptr);
        return true;
    };
    nlohmann::json value = nlohmann::json::parse(text, limitDepth);
    if (!value.is_object())
        return std::nullopt;
    return value;
}

std::string SignalingMessageCodec::encode(const nlohmann::json &message)
{
    // The default handler of dump() throws on invalid UTF-8.
    constexpr auto replaceInvalid = nlohmann::json::error_handler_t::replace;
    if (!message.is_object())
        return message.dump(-1, ' ', false, replaceInvalid);

    // Plain json sorts its keys, so a candidate message would come out as candidate, lineIndex,
    // mid, type. ordered_json keeps insertion order and gives type, candidate, mid, lineIndex.
    nlohmann::ordered_json ordered = nlohmann::ordered_json::object();
    const auto type = message.find("type");
    if (type != message.end())
        ordered["type"] = *type;
    // A "type" that is not a string would make get() throw. It counts as an unknown type here,
    // though its value is still written first.
    const std::string typeName = type != message.end() && type->is_string() ? type->get<std::string>() : std::string();
    for (const std::string &member : memberOrder(typeName)) {
        const auto value = message.find(member);
        if (value != message.end())
            ordered[member] = *value;
    }
    for (const auto &[key, value] : message.items()) {
        if (!ordered.contains(key))
            ordered[key] = value;
    }
    return ordered.dump(-1, ' ', false, replaceInvalid);
}
