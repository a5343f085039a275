// SPDX-License-Identifier: MIT
#include "data/services/webrtc/ice_tunnel_route.h"

#include "data/platform/gst/gst_ptr.h"
#include "domain/errors/engine_error.h"

#include <QHostAddress>
#include <QTcpSocket>

#include <gst/gst.h>

namespace {

bool hasProperties(GObject *object, std::initializer_list<const char *> names)
{
    for (const char *name : names) {
        if (!g_object_class_find_property(G_OBJECT_GET_CLASS(object), name))
            return false;
    }
    return true;
}

} // namespace

void IceTunnelRoute::apply(GstElement *webrtc, quint16 port)
{
    GObject *ice = nullptr;
    g_object_get(webrtc, "ice-agent", &ice, nullptr);
    auto ownedIce = GObjectPtr<GObject>::adopt(ice);
    if (!ownedIce || !hasProperties(ownedIce.get(), { "ice-tcp", "ice-udp", "min-rtp-port", "max-rtp-port" }))
        throw EngineError(QStringLiteral("This WebRTC engine cannot carry media over a USB tunnel (no ICE-TCP)."));
    // One port for the whole bundle: the tunnel to it is made before the
    // phone's browser ever sees the offer.
    g_object_set(ownedIce.get(), "ice-udp", FALSE, "ice-tcp", TRUE, "min-rtp-port", guint(port), "max-rtp-port",
        guint(port), nullptr);
    // The agent skips loopback when it finds addresses by itself; naming one
    // also ends that search, so this is the only address offered.
    gboolean added = FALSE;
    g_signal_emit_by_name(ownedIce.get(), "add-local-ip-address", "127.0.0.1", &added);
    if (!added)
        throw EngineError(QStringLiteral("The WebRTC engine would not listen on the USB tunnel's address."));
}

std::optional<quint16> IceTunnelRoute::freePort(quint16 first, int count)
{
    for (int offset = 0; offset < count && first + offset <= 65535; ++offset) {
        const auto port = quint16(first + offset);
        QTcpSocket probe;
        if (probe.bind(QHostAddress::LocalHost, port, QAbstractSocket::DontShareAddress))
            return port;
    }
    return std::nullopt;
}
