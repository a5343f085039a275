// SPDX-License-Identifier: MIT
#pragma once

#include "data/services/webrtc/session_description.h"

#include <QString>

#include <gst/sdp/sdp.h>

#include <optional>

typedef struct _GstWebRTCSessionDescription GstWebRTCSessionDescription;

// A session description as the engine holds it, owned; the one place where
// ours and the engine's are converted into each other.
class EngineDescription {
public:
    EngineDescription() = default;
    ~EngineDescription();
    EngineDescription(EngineDescription &&other) noexcept;
    EngineDescription &operator=(EngineDescription &&other) noexcept;
    EngineDescription(const EngineDescription &) = delete;
    EngineDescription &operator=(const EngineDescription &) = delete;

    // Takes a description the engine handed over (transfer full).
    static EngineDescription adopt(GstWebRTCSessionDescription *description);
    // The engine's "local-description" or "remote-description"; empty when
    // it has none yet.
    static EngineDescription of(GstElement *webrtc, const char *property);
    // An EngineError when the type is neither offer nor answer or the text
    // is not SDP with at least one media section.
    static EngineDescription parse(const SessionDescription &description);

    explicit operator bool() const { return m_description != nullptr; }
    GstWebRTCSessionDescription *get() const { return m_description; }
    GstSDPMessage *sdp() const;

    SessionDescription toSessionDescription() const;
    // The mid of a media section, and the media section of a mid.
    std::optional<QString> midAt(unsigned mlineIndex) const;
    std::optional<int> mlineForMid(const QString &mid) const;

    // Adds `profileLevelId` to every fmtp line of the payload type that
    // names none.
    void addProfileLevelId(int payloadType, const QString &profileLevelId);
    // Adds "name=value" to the fmtp line of every video codec (not to
    // retransmission or redundancy formats) that has no such parameter.
    void addVideoCodecParameter(const QByteArray &name, const QByteArray &value);

private:
    GstWebRTCSessionDescription *m_description = nullptr;
};
