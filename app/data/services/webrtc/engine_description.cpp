// SPDX-License-Identifier: MIT
#include "data/services/webrtc/engine_description.h"

#include "data/platform/gst/gst_ptr.h"
#include "domain/errors/engine_error.h"

#include <gst/sdp/sdp.h>
#include <gst/webrtc/webrtc.h>

#include <optional>
#include <utility>

// Owns one engine session description and edits or reads it in place. An object is filled through
// adopt, which of and parse also end in, and the description is freed here unless it was moved
// out. The conversion, mid lookup and fmtp editing methods dereference the description without a
// check, so callers test the object with operator bool first; sdp() is the accessor that accepts
// an empty one. The two add methods change the SDP text the engine will see, so they have to run
// before the description is handed on.
EngineDescription::~EngineDescription()
{
    if (m_description)
        gst_webrtc_session_description_free(m_description);
}

EngineDescription::EngineDescription(EngineDescription &&other) noexcept
    : m_description(std::exchange(other.m_description, nullptr))
{
}

EngineDescription &EngineDescription::operator=(EngineDescription &&other) noexcept
{
    // The old description moves into other and is freed when that object dies; assigning an object
    // to itself changes nothing.
    std::swap(m_description, other.m_description);
    return *this;
}

EngineDescription EngineDescription::adopt(GstWebRTCSessionDescription *description)
{
    EngineDescription owned;
    owned.m_description = description;
    return owned;
}

EngineDescription EngineDescription::of(GstElement *webrtc, const char *property)
{
    GstWebRTCSessionDescription *description = nullptr;
    // g_object_get returns a copy of the boxed description that the caller owns, which is why it
    // can be adopted. The pointer stays null when the property is unset.
    g_object_get(webrtc, property, &description, nullptr);
    return adopt(description);
}

EngineDescription EngineDescription::parse(const SessionDescription &description)
{
    GstWebRTCSDPType type;
    if (description.type == QLatin1String("offer"))
        type = GST_WEBRTC_SDP_TYPE_OFFER;
    else if (description.type == QLatin1String("answer"))
        type = GST_WEBRTC_SDP_TYPE_ANSWER;
    else
        throw EngineError(
            QStringLiteral("The WebRTC engine refused a description of type “%1”.").arg(description.type));
    const QByteArray bytes = description.sdp.toUtf8();
    GstSDPMessage *sdp = nullptr;
    // The SDP parser asserts on empty text instead of refusing it, and would
    // read only up to a NUL, which SDP text never holds.
    if (bytes.isEmpty() || bytes.contains('\0') || gst_sdp_message_new_from_text(bytes.constData(), &sdp) != GST_SDP_OK
        || !sdp
        || gst_sdp_message_medias_len(sdp) == 0) {
        // The text may have parsed and still lack a media section; no owner exists yet, so the
        // message is freed before the throw.
        if (sdp)
            gst_sdp_message_free(sdp);
        throw EngineError(QStringLiteral("The WebRTC engine refused the description: it is not valid SDP."));
    }
    // The new session description takes ownership of sdp, so it must not be freed separately from
    // here on.
    return adopt(gst_webrtc_session_description_new(type, sdp));
}

GstSDPMessage *EngineDescription::sdp() const
{
    return m_description ? m_description->sdp : nullptr;
}

SessionDescription EngineDescription::toSessionDescription() const
{
    GCharPtr text = GCharPtr::adopt(gst_sdp_message_as_text(m_description->sdp));
    return SessionDescription { QString::fromUtf8(text.get()),
        QString::fromUtf8(gst_webrtc_sdp_type_to_string(m_description->type)) };
}

std::optional<QString> EngineDescription::midAt(unsigned mlineIndex) const
{
    // An index equal to the section count is already out of range: with two sections, 0 and 1 are
    // valid.
    if (mlineIndex >= gst_sdp_message_medias_len(m_description->sdp))
        return std::nullopt;
    const gchar *mid
        = gst_sdp_media_get_attribute_val(gst_sdp_message_get_media(m_description->sdp, mlineIndex), "mid");
    if (!mid)
        return std::nullopt;
    return QString::fromUtf8(mid);
}

std::optional<int> EngineDescription::mlineForMid(const QString &mid) const
{
    // The first section with a matching mid wins; sections without a mid are passed over.
    for (guint i = 0; i < gst_sdp_message_medias_len(m_description->sdp); ++i) {
        const gchar *value = gst_sdp_media_get_attribute_val(gst_sdp_message_get_media(m_description->sdp, i), "mid");
        if (value && mid == QString::fromUtf8(value))
            return int(i);
    }
    return std::nullopt;
}

void EngineDescription::addProfileLevelId(int payloadType, const QString &profileLevelId)
{
    // The trailing space keeps payload type 9 from matching a line that starts with "96 ".
    const QByteArray prefix = QByteArray::number(payloadType) + ' ';
    GstSDPMessage *message = m_description->sdp;
    for (guint m = 0; m < gst_sdp_message_medias_len(message); ++m) {
        // The getter returns a const pointer into the message itself; the cast lets the edit land
        // there instead of in a copy.
        auto *media = const_cast<GstSDPMedia *>(gst_sdp_message_get_media(message, m));
        for (guint a = 0; a < gst_sdp_media_attributes_len(media); ++a) {
            const GstSDPAttribute *attribute = gst_sdp_media_get_attribute(media, a);
            if (g_strcmp0(attribute->key, "fmtp") != 0 || !attribute->value)
                continue;
            const QByteArray value(attribute->value);
            if (!value.startsWith(prefix) || value.contains("profile-level-id="))
                continue;
            // For payload type 102 and level 42e01f, "102 packetization-mode=1" becomes "102
            // packetization-mode=1;profile-level-id=42e01f".
            const QByteArray fixed = value + ";profile-level-id=" + profileLevelId.toLatin1();
            GstSDPAttribute replacement;
            gst_sdp_attribute_set(&replacement, "fmtp", fixed.constData());
            // The media takes over the strings of the replacement, so it is not cleared here.
            gst_sdp_media_replace_attribute(media, a, &replacement);
        }
    }
}

void EngineDescription::addVideoCodecParameter(const QByteArray &name, const QByteArray &value)
{
    GstSDPMessage *message = m_description->sdp;
    for (guint m = 0; m < gst_sdp_message_medias_len(message); ++m) {
        auto *media = const_cast<GstSDPMedia *>(gst_sdp_message_get_media(message, m));
        if (g_strcmp0(gst_sdp_media_get_media(media), "video") != 0)
            continue;
        for (guint f = 0; f < gst_sdp_media_formats_len(media); ++f) {
            const QByteArray pt(gst_sdp_media_get_format(media, f));
            const QByteArray prefix = pt + ' ';
            bool codec = false;
            // The rtpmap and fmtp lines may come in either order, so the whole section is scanned
            // before deciding; the fmtp line is kept by index for the replacement below.
            std::optional<guint> fmtp;
            for (guint a = 0; a < gst_sdp_media_attributes_len(media); ++a) {
                const GstSDPAttribute *attribute = gst_sdp_media_get_attribute(media, a);
                if (!attribute->value || !QByteArray(attribute->value).startsWith(prefix))
                    continue;
                const QByteArray rest = QByteArray(attribute->value).mid(prefix.size()).toLower();
                // "97 rtx/90000" leaves "rtx/90000" and is no codec, while "96 VP8/90000" is one.
                // A format without an rtpmap line stays false and is skipped.
                if (g_strcmp0(attribute->key, "rtpmap") == 0)
                    codec = !rest.startsWith("rtx/") && !rest.startsWith("red/") && !rest.startsWith("ulpfec/");
                else if (g_strcmp0(attribute->key, "fmtp") == 0)
                    fmtp = a;
            }
            const QByteArray parameter = name + '=' + value;
            if (!codec)
                continue;
            if (!fmtp) {
                // A codec without an fmtp line gets a new one, such as "96 name=value".
                gst_sdp_media_add_attribute(media, "fmtp", (prefix + parameter).constData());
                continue;
            }
            const QByteArray current(gst_sdp_media_get_attribute(media, *fmtp)->value);
            if (current.contains(name + '='))
                continue;
            GstSDPAttribute replacement;
            gst_sdp_attribute_set(&replacement, "fmtp", (current + ';' + parameter).constData());
            gst_sdp_media_replace_attribute(media, *fmtp, &replacement);
        }
    }
}
