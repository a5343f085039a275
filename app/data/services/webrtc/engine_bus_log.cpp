// SPDX-License-Identifier: MIT
#include "data/services/webrtc/engine_bus_log.h"

#include "data/platform/gst/gst_ptr.h"

#include <QDebug>

#include <gst/gst.h>

namespace {

GstBusSyncReply onBusMessage(GstBus *, GstMessage *message, gpointer)
{
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR || GST_MESSAGE_TYPE(message) == GST_MESSAGE_WARNING) {
        GError *error = nullptr;
        gchar *debug = nullptr;
        if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR)
            gst_message_parse_error(message, &error, &debug);
        else
            gst_message_parse_warning(message, &error, &debug);
        qWarning().noquote() << "Kestrova WebRTC engine"
                             << (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR ? "error:" : "warning:")
                             << (error ? error->message : "") << "from" << GST_OBJECT_NAME(GST_MESSAGE_SRC(message));
        g_clear_error(&error);
        g_free(debug);
    }
    // Read here, then dropped, so the bus never fills up. A dropping sync
    // handler owns the message (and its source's reference).
    gst_message_unref(message);
    return GST_BUS_DROP;
}

} // namespace

void EngineBusLog::attach(GstElement *pipeline)
{
    auto bus = GstBusPtr::adopt(gst_element_get_bus(pipeline));
    gst_bus_set_sync_handler(bus.get(), onBusMessage, nullptr, nullptr);
}
