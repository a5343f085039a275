// SPDX-License-Identifier: MIT
#include "data/services/signaling/signaling_message_codec.h"

#include "data/services/signaling/camera_control_codec.h"
#include "data/services/signaling/remembered_camera_codec.h"
#include "domain/errors/format_error.h"

#include <nlohmann/json.hpp>

#include <limits>
#include <string>
#include <type_traits>

namespace {

using Json = nlohmann::json;
// What we send keeps its member order: peers expect "type" first.
using OrderedJson = nlohmann::ordered_json;

// A missing member and one of another type look the same to the caller, so {"sdp": 5} gives
// nothing just as {} does. The caller decides whether that means ignoring the message or reporting
// it as malformed.
std::optional<QString> textMember(const Json &message, const char *key)
{
    const auto found = message.find(key);
    if (found == message.end() || !found->is_string())
        return std::nullopt;
    return QString::fromStdString(found->get<std::string>());
}

std::string utf8(const QString &text)
{
    return text.toStdString();
}

// Writes an absent value as an explicit null, so the member still appears in the frame.
OrderedJson optionalText(const std::optional<QString> &text)
{
    return text ? OrderedJson(utf8(*text)) : OrderedJson(nullptr);
}

Json parse(std::string_view text)
{
    // `depth` counts the containers already open around the new one, so the outermost object
    // arrives with 0. Throwing stops the parse at once, whereas returning false would only discard
    // that value and read on.
    const Json::parser_callback_t limitDepth = [](int depth, Json::parse_event_t event, Json &) {
        if (depth > SignalingMessageCodec::maxDepth
            && (event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start))
            throw Json::out_of_range::create(
                406, "nesting deeper than " + std::to_string(SignalingMessageCodec::maxDepth), nullptr);
        return true;
    };
    try {
        // Syntax errors and the depth limit above both surface as Json exceptions, so the one
        // handler turns either into a FormatError and callers never see the library's own types.
        return Json::parse(text, limitDepth);
    } catch (const Json::exception &error) {
        throw FormatError(QStringLiteral("Malformed signalling message."), QString::fromUtf8(error.what()));
    }
}

// The order of checks matters: without text "candidate" the message is ignored, even if its other
// members are invalid. Only after that does a bad "lineIndex" or "mid" make it malformed.
std::optional<SignalingMessage> decodeCandidate(const Json &message)
{
    const std::optional<QString> candidate = textMember(message, "candidate");
    if (!candidate)
        return std::nullopt;
    CandidateMessage decoded { *candidate, std::nullopt, std::nullopt };
    if (const auto found = message.find("lineIndex"); found != message.end() && !found->is_null()) {
        // A number that does not fit an int names no media line either.
        const bool fits = found->is_number_integer() && found->get<long long>() >= std::numeric_limits<int>::min()
            && found->get<long long>() <= std::numeric_limits<int>::max()
            && !(found->is_number_unsigned() && found->get<unsigned long long>() > std::numeric_limits<int>::max());
        // The separate unsigned test above is needed because 18446744073709551615 read as long
        // long becomes -1, which would pass both signed comparisons. A fraction such as 1.0 is no
        // integer and fails too, while negative values within int pass.
        if (!fits)
            return MalformedMessage { QStringLiteral("Invalid candidate line index.") };
        decoded.lineIndex = found->get<int>();
    }
    // Not read with textMember, which would make a numeric "mid" look absent; here null or absent
    // means none, and any other non-text value is an error.
    if (const auto found = message.find("mid"); found != message.end() && !found->is_null()) {
        if (!found->is_string())
            return MalformedMessage { QStringLiteral("Invalid candidate media id.") };
        decoded.mid = QString::fromStdString(found->get<std::string>());
    }
    return decoded;
}

// A missing or non-text "type" matches no branch and ends as nothing, like an unknown one.
std::optional<SignalingMessage> decodeObject(const Json &message)
{
    const std::string type = textMember(message, "type").value_or(QString()).toStdString();
    if (type == "offer") {
        const std::optional<QString> sdp = textMember(message, "sdp");
        if (!sdp)
            return MalformedMessage { QStringLiteral("Invalid offer.") };
        return OfferMessage { *sdp };
    }
    if (type == "answer") {
        const std::optional<QString> sdp = textMember(message, "sdp");
        if (!sdp)
            return MalformedMessage { QStringLiteral("Invalid answer.") };
        // Only "sdp" is required: a "quality" that is not text is dropped and the answer still
        // stands.
        return AnswerMessage { *sdp, textMember(message, "quality") };
    }
    if (type == "candidate")
        return decodeCandidate(message);
    if (type == "quality") {
        if (const std::optional<QString> quality = textMember(message, "quality"))
            return QualityMessage { *quality };
        return std::nullopt;
    }
    if (type == "request_quality") {
        if (const std::optional<QString> quality = textMember(message, "quality"))
            return RequestQualityMessage { *quality };
        return std::nullopt;
    }
    if (type == "orientation") {
        if (const std::optional<QString> orientation = textMember(message, "orientation"))
            return OrientationMessage { *orientation };
        return std::nullopt;
    }
    if (type == "camera_controls")
        return CameraControlCodec::decodeControls(message);
    if (type == "set_camera_control")
        return CameraControlCodec::decodeRequest(message);
    if (type == "camera_control")
        return CameraControlCodec::decodeAnswer(message);
    if (type == "remember_offer" || type == "remember_me" || type == "remembered")
        return RememberedCameraCodec::decode(type, message);
    return std::nullopt;
}

// Members are written in the order they are assigned, so that order is the wire order. A
// MalformedMessage yields JSON null instead of an object, which is how encode and typeName
// recognise it.
OrderedJson toJson(const SignalingMessage &message)
{
    return std::visit(
        [](const auto &typed) -> OrderedJson {
            using T = std::decay_t<decltype(typed)>;
            OrderedJson json = OrderedJson::object();
            if constexpr (std::is_same_v<T, OfferMessage>) {
                json["type"] = "offer";
                json["sdp"] = utf8(typed.sdp);
            } else if constexpr (std::is_same_v<T, AnswerMessage>) {
                json["type"] = "answer";
                json["sdp"] = utf8(typed.sdp);
                // Left out entirely when absent, unlike the optional members of a candidate, which
                // are sent as null.
                if (typed.quality)
                    json["quality"] = utf8(*typed.quality);
            } else if constexpr (std::is_same_v<T, CandidateMessage>) {
                json["type"] = "candidate";
                json["candidate"] = utf8(typed.candidate);
                json["mid"] = optionalText(typed.mid);
                json["lineIndex"] = typed.lineIndex ? OrderedJson(*typed.lineIndex) : OrderedJson(nullptr);
            } else if constexpr (std::is_same_v<T, QualityMessage>) {
                json["type"] = "quality";
                json["quality"] = utf8(typed.quality);
            } else if constexpr (std::is_same_v<T, RequestQualityMessage>) {
                json["type"] = "request_quality";
                json["quality"] = utf8(typed.quality);
            } else if constexpr (std::is_same_v<T, OrientationMessage>) {
                json["type"] = "orientation";
                json["orientation"] = utf8(typed.orientation);
            } else if constexpr (std::is_same_v<T, CameraControlsMessage> || std::is_same_v<T, SetCameraControlMessage>
                || std::is_same_v<T, CameraControlMessage>) {
                // The helper fills in the whole object, "type" included; typeName reads that
                // member back, so it must be set as text.
                CameraControlCodec::encode(typed, json);
            } else if constexpr (std::is_same_v<T, RememberOfferMessage> || std::is_same_v<T, RememberMeMessage>
                || std::is_same_v<T, RememberedMessage>) {
                RememberedCameraCodec::encode(typed, json);
            } else {
                // A new alternative in SignalingMessage without its own branch stops the build
                // here, rather than being silently encoded as null.
                static_assert(std::is_same_v<T, MalformedMessage>);
                return OrderedJson();
            }
            return json;
        },
        message);
}

} // namespace

std::optional<SignalingMessage> SignalingMessageCodec::decode(std::string_view text)
{
    const Json value = parse(text);
    // Valid JSON such as [1] is ignored here, while a truncated object has already thrown in
    // parse.
    if (!value.is_object())
        return std::nullopt;
    return decodeObject(value);
}

std::string SignalingMessageCodec::encode(const SignalingMessage &message)
{
    const OrderedJson json = toJson(message);
    if (json.is_null())
        return {};
    // -1 puts the frame on one line without extra spaces, and false leaves non-ASCII characters as
    // UTF-8 instead of escaping them. The default error handler would throw on invalid UTF-8; this
    // one substitutes U+FFFD.
    return json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Builds the full JSON just to read its "type", so the names exist only in the encoders, at the
// cost of copying a long SDP on each call.
QString SignalingMessageCodec::typeName(const SignalingMessage &message)
{
    const OrderedJson json = toJson(message);
    return json.is_object() ? QString::fromStdString(json["type"].get<std::string>()) : QStringLiteral("malformed");
}
