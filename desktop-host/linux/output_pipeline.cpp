// SPDX-License-Identifier: MIT
#include "output_pipeline.h"

#include <QDebug>

// Wraps a GStreamer pipeline built from a text description. A failed build leaves m_pipeline null,
// which the other methods check, so the object stays usable and start() reports the failure.
// Errors wait on the pipeline's bus until takeError() fetches them.
OutputPipeline::OutputPipeline(const QString &description, const char *owner) : m_owner(owner)
{
    GError *error = nullptr;
    // The parser can return a partial pipeline along with an error; the local pointer then
    // releases it.
    GstElementPtr pipeline = sinkObject(gst_parse_launch(description.toUtf8().constData(), &error));
    if (error) {
        qWarning().noquote() << m_owner << "cannot build its pipeline:" << error->message;
        g_clear_error(&error);
        return;
    }
    m_pipeline = std::move(pipeline);
}

OutputPipeline::~OutputPipeline()
{
    stop();
}

GstElementPtr OutputPipeline::byName(const char *name) const
{
    return m_pipeline ? GstElementPtr::adopt(gst_bin_get_by_name(GST_BIN(m_pipeline.get()), name)) : GstElementPtr();
}

bool OutputPipeline::start(QString &error)
{
    if (!m_pipeline) {
        error = QStringLiteral("Its media elements are missing.");
        return false;
    }
    // The change may still be under way when this returns, so success means no failure so far;
    // later ones come through takeError().
    const GstStateChangeReturn result = gst_element_set_state(m_pipeline.get(), GST_STATE_PLAYING);
    // Read before stop(), because going to the null state flushes the pipeline's bus.
    std::optional<QString> failure = takeError();
    if (result == GST_STATE_CHANGE_FAILURE || failure) {
        error = failure.value_or(QStringLiteral("Its outputs could not start."));
        stop();
        return false;
    }
    return true;
}

void OutputPipeline::stop()
{
    if (m_pipeline)
        gst_element_set_state(m_pipeline.get(), GST_STATE_NULL);
}

std::optional<QString> OutputPipeline::takeError()
{
    if (!m_pipeline)
        return std::nullopt;
    auto bus = GstBusPtr::adopt(gst_element_get_bus(m_pipeline.get()));
    // Does not wait, and discards the other messages queued ahead of the error.
    auto message = GstMessagePtr::adopt(gst_bus_pop_filtered(bus.get(), GST_MESSAGE_ERROR));
    if (!message)
        return std::nullopt;
    GError *error = nullptr;
    gchar *debug = nullptr;
    gst_message_parse_error(message.get(), &error, &debug);
    const QString text = QString::fromUtf8(error ? error->message : "unknown error");
    if (debug)
        qWarning().noquote() << m_owner << text << QString::fromUtf8(debug);
    g_clear_error(&error);
    g_free(debug);
    return text;
}
