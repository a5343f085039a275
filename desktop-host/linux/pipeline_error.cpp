// SPDX-License-Identifier: MIT
#include "pipeline_error.h"

#include "data/platform/gst/gst_ptr.h"

#include <QDebug>

// Takes the oldest error off a pipeline's bus without waiting, dropping other messages queued
// before it. The element's message is returned and its debug details are logged; a null pipeline
// or a bus without errors gives nothing.
std::optional<QString> takePipelineError(GstElement *pipeline, const char *owner)
{
    if (!pipeline)
        return std::nullopt;
    auto bus = GstBusPtr::adopt(gst_element_get_bus(pipeline));
    auto message = GstMessagePtr::adopt(gst_bus_pop_filtered(bus.get(), GST_MESSAGE_ERROR));
    if (!message)
        return std::nullopt;
    GError *error = nullptr;
    gchar *debug = nullptr;
    gst_message_parse_error(message.get(), &error, &debug);
    const QString text = QString::fromUtf8(error ? error->message : "unknown error");
    if (debug)
        qWarning().noquote() << owner << text << QString::fromUtf8(debug);
    g_clear_error(&error);
    g_free(debug);
    return text;
}
