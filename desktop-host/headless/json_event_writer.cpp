// SPDX-License-Identifier: MIT
#include "json_event_writer.h"

#include "domain/models/link_status.h"

#include <nlohmann/json.hpp>

#include <cmath>

namespace {

using Json = nlohmann::ordered_json;

void writeLine(std::FILE *out, const Json &event)
{
    const std::string line = event.dump() + '\n';
    std::fwrite(line.data(), 1, line.size(), out);
    std::fflush(out);
}

Json optionalText(const std::optional<QString> &text)
{
    return text ? Json(text->toStdString()) : Json(nullptr);
}

} // namespace

void JsonEventWriter::status(const LinkStatus &status, SessionState state) const
{
    Json event;
    event["event"] = "status";
    event["role"] = status.role() ? Json(linkRoleName(*status.role()).toStdString()) : Json(nullptr);
    event["state"] = sessionStateName(state).toStdString();
    event["phase"] = linkPhaseName(status.phase()).toStdString();
    event["message"] = status.message().toStdString();
    event["error"] = optionalText(status.error());
    writeLine(m_out, event);
}

namespace {

Json controlValue(const CameraControl &control)
{
    return control.isSwitch() ? Json(control.value != 0) : Json(control.value);
}

} // namespace

void JsonEventWriter::rememberedCamera(const QString &id, const QString &name) const
{
    Json event;
    event["event"] = "remembered_camera";
    event["camera"] = id.toStdString();
    event["name"] = name.toStdString();
    writeLine(m_out, event);
}

void JsonEventWriter::cameraControls(const CameraControls &controls) const
{
    Json list = Json::array();
    for (const CameraControl &control : controls) {
        Json entry;
        entry["name"] = control.name.toStdString();
        if (control.point) {
            entry["kind"] = "point";
            entry["x"] = control.point->x;
            entry["y"] = control.point->y;
            list.push_back(std::move(entry));
            continue;
        }
        if (control.range) {
            entry["min"] = control.range->min;
            entry["max"] = control.range->max;
            entry["step"] = control.range->step;
        }
        entry["value"] = controlValue(control);
        entry["auto"] = control.automatic ? Json(*control.automatic) : Json(nullptr);
        list.push_back(std::move(entry));
    }
    Json event;
    event["event"] = "camera_controls";
    event["controls"] = std::move(list);
    writeLine(m_out, event);
}

void JsonEventWriter::cameraControl(const CameraControlAnswer &answer) const
{
    Json event;
    event["event"] = "camera_control";
    event["name"] = answer.control.name.toStdString();
    event["value"] = answer.valueKnown && !answer.control.point ? controlValue(answer.control) : Json(nullptr);
    if (answer.control.point) {
        event["x"] = answer.control.point->x;
        event["y"] = answer.control.point->y;
    }
    event["auto"] = answer.control.automatic ? Json(*answer.control.automatic) : Json(nullptr);
    event["refused"] = optionalText(answer.refused);
    writeLine(m_out, event);
}

void JsonEventWriter::pairing(const QString &link, const std::optional<CameraPageLink> &cameraPage) const
{
    Json event;
    event["event"] = "pairing";
    event["link"] = link.toStdString();
    event["browserLink"] = cameraPage ? Json(cameraPage->uriText().toStdString()) : Json(nullptr);
    event["certificateFingerprint"]
        = cameraPage ? Json(cameraPage->sha256Fingerprint().toStdString()) : Json(nullptr);
    writeLine(m_out, event);
}

void JsonEventWriter::virtualDevice(const char *device, bool enabled, const QString &message) const
{
    Json event;
    event["event"] = device;
    event["enabled"] = enabled;
    if (!message.isEmpty())
        event["message"] = message.toStdString();
    writeLine(m_out, event);
}

void JsonEventWriter::video(const VideoStatistics &statistics) const
{
    Json event;
    event["event"] = "video";
    event["frames"] = statistics.frames;
    event["fps"] = std::round(statistics.fps * 10) / 10;
    event["width"] = statistics.width;
    event["height"] = statistics.height;
    event["quality"] = optionalText(statistics.quality);
    event["freezes"] = statistics.freezes;
    event["longestFreezeMs"] = statistics.longestFreezeMs;
    if (statistics.latencyP50Ms && statistics.latencyP95Ms)
        event["latencyMs"] = Json { { "p50", *statistics.latencyP50Ms }, { "p95", *statistics.latencyP95Ms } };
    else
        event["latencyMs"] = nullptr;
    if (statistics.latencySamplesMs)
        event["samples"] = *statistics.latencySamplesMs;
    writeLine(m_out, event);
}

void JsonEventWriter::picture(bool stalled, const QString &message) const
{
    Json event;
    event["event"] = "picture";
    event["state"] = stalled ? "stalled" : "live";
    event["message"] = stalled ? Json(message.toStdString()) : Json(nullptr);
    writeLine(m_out, event);
}
