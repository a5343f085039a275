// SPDX-License-Identifier: MIT
#include "data/services/webrtc/transport_cc.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace TransportCc {

// Looks up and writes the extension's id in the two forms it takes, an attribute of a media
// section and a field of codec caps. Both lookups return at the first match they accept.
std::optional<int> extensionIdIn(const GstSDPMedia *media)
{
    for (guint i = 0; i < gst_sdp_media_attributes_len(media); ++i) {
        const GstSDPAttribute *attribute = gst_sdp_media_get_attribute(media, i);
        if (g_strcmp0(attribute->key, "extmap") != 0 || !attribute->value)
            continue;
        // "<id>[/<direction>] <uri> [<attributes>]"
        const QStringList parts = QString::fromUtf8(attribute->value).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (parts.size() < 2 || parts.at(1) != QLatin1String(kExtensionUri))
            continue;
        bool ok = false;
        // The direction is optional, so "3/sendonly" and "3" both give 3.
        const int id = parts.at(0).section(QLatin1Char('/'), 0, 0).toInt(&ok);
        // One-byte header ids; webrtcbin and libwebrtc use no others here.
        if (ok && id >= 1 && id <= 14)
            return id;
    }
    return std::nullopt;
}

std::optional<int> extensionIdIn(const GstCaps *caps)
{
    if (!caps || gst_caps_is_empty(caps))
        return std::nullopt;
    // Only the first structure is searched, whereas addTo() writes the field into all of them.
    const GstStructure *s = gst_caps_get_structure(caps, 0);
    for (int i = 0; i < gst_structure_n_fields(s); ++i) {
        const gchar *name = gst_structure_nth_field_name(s, i);
        if (!g_str_has_prefix(name, "extmap-"))
            continue;
        const gchar *uri = gst_structure_get_string(s, name);
        // Skips the seven characters of "extmap-", so "extmap-3" gives 3.
        if (g_strcmp0(uri, kExtensionUri) == 0)
            return QByteArray(name + 7).toInt();
    }
    return std::nullopt;
}

void addTo(GstCaps *caps, int extensionId)
{
    // The caps must be writable, since their structures are changed in place.
    const QByteArray field = "extmap-" + QByteArray::number(extensionId);
    for (guint i = 0; i < gst_caps_get_size(caps); ++i) {
        gst_structure_set(gst_caps_get_structure(caps, i), field.constData(), G_TYPE_STRING, kExtensionUri, nullptr);
    }
}

} // namespace TransportCc
