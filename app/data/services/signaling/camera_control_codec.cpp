// SPDX-License-Identifier: MIT
#include "data/services/signaling/camera_control_codec.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

// Names are short words on the wire; anything longer names no control.
constexpr int maxNameLength = 32;

// A missing, non-string, empty or over-long name yields nothing, and the decoders then drop the
// control or message it belongs to. The length is counted in UTF-16 units: 32 pass, 33 do not.
std::optional<QString> name(const Json &message)
{
    const auto found = message.find("name");
    if (found == message.end() || !found->is_string())
        return std::nullopt;
    const QString text = QString::fromStdString(found->get<std::string>());
    if (text.isEmpty() || text.size() > maxNameLength)
        return std::nullopt;
    return text;
}

// Absent, wrongly typed and non-finite members all come back as none, so callers never clamp or
// compare a NaN. JSON integers count as numbers; true and false do not, which keeps switches apart
// from ranges.
std::optional<double> finiteNumber(const Json &message, const char *key)
{
    const auto found = message.find(key);
    if (found == message.end() || !found->is_number())
        return std::nullopt;
    const double value = found->get<double>();
    return std::isfinite(value) ? std::optional(value) : std::nullopt;
}

// Strict about the type: 0, 1 or "true" give none, not a converted value.
std::optional<bool> flag(const Json &message, const char *key)
{
    const auto found = message.find(key);
    if (found == message.end() || !found->is_boolean())
        return std::nullopt;
    return found->get<bool>();
}

// One listed control, or none when it does not hold together.
std::optional<CameraControl> decodeControl(const Json &entry)
{
    if (!entry.is_object())
        return std::nullopt;
    const std::optional<QString> controlName = name(entry);
    if (!controlName)
        return std::nullopt;
    CameraControl control;
    control.name = *controlName;
    // A `kind` that is missing or not a string leaves the control to be read as a range or a
    // switch below.
    if (const auto kind = entry.find("kind"); kind != entry.end() && kind->is_string()) {
        // A kind this side does not know names no control it could show or ask.
        if (kind->get<std::string>() != "point")
            return std::nullopt;
        // An unusable coordinate falls back to the middle and one outside is pulled in, so x 1.4
        // without a y gives (1.0, 0.5).
        control.point = CameraPoint { std::clamp(finiteNumber(entry, "x").value_or(0.5), 0.0, 1.0),
            std::clamp(finiteNumber(entry, "y").value_or(0.5), 0.0, 1.0) };
        return control;
    }
    control.automatic = flag(entry, "auto");
    const std::optional<double> min = finiteNumber(entry, "min");
    const std::optional<double> max = finiteNumber(entry, "max");
    // Either bound marks a range, which then needs both bounds and a value. With only `min` given
    // the control is dropped, not taken for a switch.
    if (min || max) {
        const std::optional<double> value = finiteNumber(entry, "value");
        if (!min || !max || !value || *min >= *max)
            return std::nullopt;
        const double step = finiteNumber(entry, "step").value_or(0);
        control.range = CameraControlRange { *min, *max, step > 0 ? step : 0 };
        // With min 1 and max 8, a value of 10 is kept as 8. The check above has ruled out min >
        // max, for which std::clamp is undefined.
        control.value = std::clamp(*value, *min, *max);
        return control;
    }
    const std::optional<bool> on = flag(entry, "value");
    if (!on)
        return std::nullopt;
    // A switch shares the numeric `value` with ranges and is told apart by having no `range`.
    control.value = *on ? 1 : 0;
    return control;
}

// Mirrors `decodeControl`: a point returns early with no `value` or `auto`, and otherwise `range`
// decides whether `value` goes out as a number or as a boolean.
OrderedJson controlJson(const CameraControl &control)
{
    OrderedJson json = OrderedJson::object();
    json["name"] = control.name.toStdString();
    if (control.point) {
        json["kind"] = "point";
        json["x"] = control.point->x;
        json["y"] = control.point->y;
        return json;
    }
    if (control.range) {
        json["min"] = control.range->min;
        json["max"] = control.range->max;
        json["step"] = control.range->step;
        json["value"] = control.value;
    } else {
        json["value"] = control.value != 0;
    }
    if (control.automatic)
        json["auto"] = *control.automatic;
    return json;
}

} // namespace

namespace CameraControlCodec {

std::optional<SignalingMessage> decodeControls(const Json &message)
{
    const auto found = message.find("controls");
    if (found == message.end() || !found->is_array())
        return std::nullopt;
    CameraControlsMessage decoded;
    for (const Json &entry : *found) {
        // Counts the controls kept, not the entries read, so broken or repeated entries use up
        // none of the 16 places.
        if (decoded.controls.size() == maxControls)
            break;
        std::optional<CameraControl> control = decodeControl(entry);
        const auto same = [&](const CameraControl &listed) { return control && listed.name == control->name; };
        // The first of a name counts; a repeat would make the list say two things.
        if (control && std::none_of(decoded.controls.begin(), decoded.controls.end(), same))
            decoded.controls.push_back(std::move(*control));
    }
    return decoded;
}

// Unlike `decodeControl`, this keeps a badly typed request and marks it `wrongType`, so its
// handler can still tell which control was meant. Only an unusable name drops the message. Numbers
// and points pass through unclamped: an x of 1.4 arrives as 1.4.
std::optional<SignalingMessage> decodeRequest(const Json &message)
{
    const std::optional<QString> controlName = name(message);
    if (!controlName)
        return std::nullopt;
    CameraControlRequest request;
    request.name = *controlName;
    // An explicit null counts as absent, while a string such as "5" sets `wrongType`.
    if (const auto value = message.find("value"); value != message.end() && !value->is_null()) {
        if (value->is_boolean())
            request.on = value->get<bool>();
        else if (value->is_number() && std::isfinite(value->get<double>()))
            request.number = value->get<double>();
        else
            request.wrongType = true;
    }
    if (const auto automatic = message.find("auto"); automatic != message.end() && !automatic->is_null()) {
        if (automatic->is_boolean())
            request.automatic = automatic->get<bool>();
        else
            request.wrongType = true;
    }
    // A point: both x and y, finite numbers, or a request the rules refuse.
    const auto x = message.find("x");
    const auto y = message.find("y");
    if (x != message.end() || y != message.end()) {
        const std::optional<double> pointX = finiteNumber(message, "x");
        const std::optional<double> pointY = finiteNumber(message, "y");
        if (pointX && pointY)
            request.point = CameraPoint { *pointX, *pointY };
        else
            request.wrongType = true;
    }
    return SetCameraControlMessage { request };
}

std::optional<SignalingMessage> decodeAnswer(const Json &message)
{
    const std::optional<QString> controlName = name(message);
    if (!controlName)
        return std::nullopt;
    CameraControlAnswer answer;
    answer.control.name = *controlName;
    answer.control.automatic = flag(message, "auto");
    const std::optional<double> pointX = finiteNumber(message, "x");
    const std::optional<double> pointY = finiteNumber(message, "y");
    // The forms are tried in turn: point, number, boolean. Half a point is ignored, and `value`
    // then decides.
    if (pointX && pointY) {
        answer.control.point = CameraPoint { std::clamp(*pointX, 0.0, 1.0), std::clamp(*pointY, 0.0, 1.0) };
    } else if (const std::optional<double> number = finiteNumber(message, "value")) {
        // The answer's value is the control's; its range stays the listed one.
        answer.control.range = CameraControlRange {};
        // The default-built `range` above marks the value as numeric, so `encode` writes 5 as 5
        // and not as true.
        answer.control.value = *number;
    } else if (const std::optional<bool> on = flag(message, "value")) {
        answer.control.value = *on ? 1 : 0;
    } else {
        // Reached when `value` is null, missing or of another type and there is no full point.
        answer.valueKnown = false;
    }
    if (const auto refused = message.find("refused"); refused != message.end() && refused->is_string())
        answer.refused = QString::fromStdString(refused->get<std::string>()).left(200);
    // Only a refusal may leave the value out: it may name a control the
    // camera does not have.
    if (!answer.valueKnown && !answer.refused)
        return std::nullopt;
    return CameraControlMessage { answer };
}

// Writes the list as it stands; `maxControls` is applied only on decoding.
void encode(const CameraControlsMessage &message, OrderedJson &json)
{
    json["type"] = "camera_controls";
    OrderedJson controls = OrderedJson::array();
    for (const CameraControl &control : message.controls)
        controls.push_back(controlJson(control));
    json["controls"] = std::move(controls);
}

void encode(const SetCameraControlMessage &message, OrderedJson &json)
{
    const CameraControlRequest &request = message.request;
    json["type"] = "set_camera_control";
    json["name"] = request.name.toStdString();
    // At most one form goes out, in the order point, switch, number. The tests ask whether a
    // member is set, not what it holds, so switching off is still sent as false. With none set,
    // `value` is left out, which `decodeRequest` reads as no value asked for.
    if (request.point) {
        json["x"] = request.point->x;
        json["y"] = request.point->y;
    } else if (request.on) {
        json["value"] = *request.on;
    } else if (request.number) {
        json["value"] = *request.number;
    }
    if (request.automatic)
        json["auto"] = *request.automatic;
}

void encode(const CameraControlMessage &message, OrderedJson &json)
{
    const CameraControlAnswer &answer = message.answer;
    json["type"] = "camera_control";
    json["name"] = answer.control.name.toStdString();
    if (!answer.valueKnown) {
        // `decodeAnswer` takes this null as an unknown value and accepts it only together with
        // `refused`.
        json["value"] = nullptr;
    } else if (answer.control.point) {
        json["x"] = answer.control.point->x;
        json["y"] = answer.control.point->y;
    } else if (answer.control.range) {
        json["value"] = answer.control.value;
    } else {
        json["value"] = answer.control.value != 0;
    }
    if (answer.control.automatic)
        json["auto"] = *answer.control.automatic;
    if (answer.refused)
        json["refused"] = answer.refused->toStdString();
}

} // namespace CameraControlCodec
