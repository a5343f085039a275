// SPDX-License-Identifier: MIT
#include "data/services/signaling/remembered_camera_codec.h"

namespace {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

constexpr auto base64url = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

std::optional<QString> text(const Json &message, const char *key, std::size_t maxSize)
{
    const auto found = message.find(key);
    if (found == message.end() || !found->is_string())
        return std::nullopt;
    const std::string &value = found->get_ref<const std::string &>();
    if (value.empty() || value.size() > maxSize)
        return std::nullopt;
    return QString::fromStdString(value);
}

std::string utf8(const QString &value)
{
    return value.toStdString();
}

} // namespace

std::optional<SignalingMessage> RememberedCameraCodec::decode(const std::string &type, const Json &message)
{
    if (type == "remember_offer") {
        const std::optional<QString> receiver = text(message, "receiver", 256);
        if (!receiver)
            return std::nullopt;
        return RememberOfferMessage { *receiver, text(message, "name", 256).value_or(QString()) };
    }
    if (type == "remember_me") {
        const std::optional<QString> key = text(message, "publicKey", maxKeySize * 2);
        if (!key)
            return std::nullopt;
        const auto decoded = QByteArray::fromBase64Encoding(key->toLatin1(), base64url | QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded || decoded.decoded.isEmpty() || std::size_t(decoded.decoded.size()) > maxKeySize)
            return std::nullopt;
        return RememberMeMessage { decoded.decoded, text(message, "name", 256).value_or(QString()) };
    }
    if (type == "remembered") {
        if (const std::optional<QString> camera = text(message, "camera", 64))
            return RememberedMessage { *camera, {} };
        if (const std::optional<QString> refused = text(message, "refused", 512))
            return RememberedMessage { std::nullopt, *refused };
    }
    return std::nullopt;
}

void RememberedCameraCodec::encode(const RememberOfferMessage &message, OrderedJson &json)
{
    json["type"] = "remember_offer";
    json["receiver"] = utf8(message.receiver);
    json["name"] = utf8(message.name);
}

void RememberedCameraCodec::encode(const RememberMeMessage &message, OrderedJson &json)
{
    json["type"] = "remember_me";
    json["publicKey"] = message.publicKey.toBase64(base64url).toStdString();
    json["name"] = utf8(message.name);
}

void RememberedCameraCodec::encode(const RememberedMessage &message, OrderedJson &json)
{
    json["type"] = "remembered";
    if (message.camera)
        json["camera"] = utf8(*message.camera);
    else
        json["refused"] = utf8(message.refused);
}
