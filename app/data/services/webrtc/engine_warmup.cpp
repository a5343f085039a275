// SPDX-License-Identifier: MIT
#include "data/services/webrtc/engine_warmup.h"

#include <gst/gst.h>

#include <atomic>

namespace {

void warmUp()
{
    for (const char *plugin : { "nice", "srtp", "dtls", "webrtc", "rtpmanager" }) {
        // A missing plugin shows later, where the engine needs it.
        if (GstPlugin *loaded = gst_plugin_load_by_name(plugin))
            gst_object_unref(loaded);
    }
    // A DTLS decoder made without a certificate of its own creates the shared
    // one; every peer's DTLS transport then reuses it.
    if (GstElement *dtls = gst_element_factory_make("dtlsdec", nullptr))
        gst_object_unref(gst_object_ref_sink(dtls));
}

std::atomic_bool started { false };

} // namespace

EngineWarmup::EngineWarmup()
{
    // Once per process: the results are process-wide.
    if (!started.exchange(true))
        m_thread = std::thread(warmUp);
}

EngineWarmup::~EngineWarmup()
{
    if (m_thread.joinable())
        m_thread.join();
}
