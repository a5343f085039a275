// SPDX-License-Identifier: MIT
#pragma once

#include "data/platform/gst/gst_ptr.h"
#include "data/services/webrtc/lip_sync_hold.h"
#include "data/services/webrtc/media_stream.h"

#include <QString>

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

typedef struct _GstAppSink GstAppSink;
typedef struct _GstChildProxy GstChildProxy;

// What the peer sends us, decoded inside the peer's pipeline: each new
// engine source pad gets a depayloader and decoder, then video goes through
// an appsink to the remote stream and audio to the audio output and, beside
// it, to an appsink for the stream's audio tap. Both audio ends play on the
// clock; the pictures wait for them (LipSyncHold), so picture and sound
// keep the relation they were captured with everywhere they go. The
// appsinks hold the branch, so it lives as long as any of them.
class RemoteMediaBranch : public std::enable_shared_from_this<RemoteMediaBranch> {
public:
    // `audioSink` names the GStreamer element that plays received audio;
    // empty for the platform's default.
    RemoteMediaBranch(MediaStreamPtr stream, QString audioSink);

    const MediaStreamPtr &stream() const { return m_stream; }

    // Engine thread (pad-added): decodes what arrives on `pad` of `webrtc`,
    // in webrtc's pipeline. The kind ("video" or "audio") when it is a track
    // of the stream; none otherwise.
    std::optional<QString> link(GstElement *webrtc, GstPad *pad);

    // Main thread: the stream carries a track of `kind`.
    void addTrack(const QString &kind);

    // Any thread: no decoded frame reaches the stream from now on.
    void dropFrames() { m_dropFrames = true; }

private:
    // Streaming thread: one decoded frame for the stream.
    static GstFlowReturn onVideoSample(GstAppSink *sink, gpointer data);
    // Streaming thread: decoded sound for the stream's audio tap.
    static GstFlowReturn onAudioSample(GstAppSink *sink, gpointer data);
    GstElement *audioOutput() const;
    static void onOutputChild(GstChildProxy *proxy, GObject *child, gchar *name, gpointer data);
    static void shortenOutputBuffer(gpointer sink);
    // How much sound the speaker's own buffer holds.
    static constexpr int kOutputBufferMs = 60;
    // Adds decoder → tee → queue → output and tee → queue → the tap's
    // appsink to `pipeline`, started; the decoder is where the pad goes.
    void addAudioBranch(GstElement *pipeline, GstElement *decoder);
    // An appsink that hands each sample to `onSample` (at once, or on the
    // clock when `clocked`), holding the branch, and keeps at most
    // `maxBuffers` waiting.
    GstElement *sampleSink(GstFlowReturn (*onSample)(GstAppSink *, gpointer), guint maxBuffers, bool clocked);

    const MediaStreamPtr m_stream;
    const QString m_audioSink;
    std::atomic_bool m_dropFrames { false };
    LipSyncHold m_lipSync;
};
