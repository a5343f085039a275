// SPDX-License-Identifier: MIT
#include "data/services/webrtc/engine_warmup.h"

#include "data/platform/gst/gst_ptr.h"
#include "data/services/webrtc/codec_catalog.h"

#include <gst/gst.h>

#include <atomic>

namespace {

void makeCertificate()
{
    // The first DTLS decoder in a process makes the shared certificate
    // (GStreamer 1.22: an RSA-2048 key, made in the constructor, so whatever
    // certificate a transport is given later); every later one waits for it
    // and then reuses it.
    sinkObject(gst_element_factory_make("dtlsdec", nullptr));
}

void loadMedia(EngineWarmup::Media media)
{
    for (const char *plugin : { "nice", "srtp", "webrtc", "rtpmanager" }) {
        // A missing plugin shows later, where the engine needs it.
        GstObjectPtr<GstPlugin>::adopt(gst_plugin_load_by_name(plugin));
    }
    // The branches a session builds, made once and dropped: their plugins
    // (the video decoder's is the largest) stay loaded for the real ones.
    const bool sending = media != EngineWarmup::Media::receiving;
    const bool receiving = media != EngineWarmup::Media::sending;
    const VideoMode mode { 1280, 720, 30 };
    for (const char *name : { "H264", "VP8" }) {
        const QStringList preference { QString::fromLatin1(name) };
        if (sending) {
            if (auto codec = CodecCatalog::defaultSendCodec(QStringLiteral("video"), preference))
                CodecCatalog::createEncoder(*codec, mode);
        }
        if (receiving)
            CodecCatalog::createDecoder(QString::fromLatin1(name));
    }
    if (sending) {
        if (auto codec = CodecCatalog::defaultSendCodec(QStringLiteral("audio"), {}))
            CodecCatalog::createEncoder(*codec, mode);
    }
    if (receiving)
        CodecCatalog::createDecoder(QStringLiteral("OPUS"));
    for (const char *factory : { "appsrc", "appsink", "queue", "capsfilter", "fakesink" }) {
        if (const auto found = GstObjectPtr<GstElementFactory>::adopt(gst_element_factory_find(factory)))
            GstObjectPtr<GstPluginFeature>::adopt(gst_plugin_feature_load(GST_PLUGIN_FEATURE(found.get())));
    }
}

std::atomic_bool started { false };

} // namespace

EngineWarmup::EngineWarmup(Media media)
{
    if (!gst_is_initialized())
        gst_init(nullptr, nullptr);
    // Once per process: the results are process-wide. Two threads, since the
    // certificate alone takes a core for a few hundred milliseconds.
    if (!started.exchange(true)) {
        m_threads.emplace_back(makeCertificate);
        m_threads.emplace_back(loadMedia, media);
    }
}

EngineWarmup::~EngineWarmup()
{
    for (auto &thread : m_threads) {
        if (thread.joinable())
            thread.join();
    }
}
