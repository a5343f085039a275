// SPDX-License-Identifier: MIT
#pragma once

#include "data/services/webrtc/frame_mailbox.h"
#include "data/services/webrtc/media_stream_audio_tap.h"
#include "data/services/webrtc/media_stream_frame_tap.h"

#include <QObject>
#include <QString>
#include <QVideoFrame>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

// One track of a stream: "video" or "audio", and whether it is enabled
// (a disabled audio track stays on the peer and sends silence).
struct MediaTrackInfo {
    QString id;
    QString kind;
    bool enabled = true;
};

// A media stream as the rest of the app sees it: the local camera and
// microphone, or what a peer sends us. The engine owns the media itself; this
// object carries the stream's identity, its tracks and its decoded video frames
// (on the main thread) to whichever renderer is attached.
class MediaStream : public QObject {
    Q_OBJECT

public:
    explicit MediaStream(QString id, QObject *parent = nullptr);
    ~MediaStream() override;

    QString id() const { return m_id; }
    std::vector<MediaTrackInfo> tracks() const { return m_tracks; }
    bool hasTrack(const QString &kind) const;

    // Engine side: the tracks the stream carries and their enabled flags.
    void setTracks(std::vector<MediaTrackInfo> tracks);
    void setTracksEnabled(const QString &kind, bool enabled);

    // Engine side, any thread: the newest decoded frame for the attached
    // renderers, which get it on the main thread. At most one frame waits;
    // a newer one replaces it, so the picture never falls behind the stream.
    void offerFrame(QVideoFrame frame);
    // Frames that a newer one replaced before the main thread took them.
    quint64 droppedFrames() const { return m_mailbox.dropped(); }

    // Renderers count themselves in, so the engine copies frames out of the
    // pipeline only while somebody shows them. Readable from any thread.
    void addFrameConsumer() { m_frameConsumers.fetch_add(1); }
    void removeFrameConsumer() { m_frameConsumers.fetch_sub(1); }
    bool wantsFrames() const { return m_frameConsumers.load() > 0; }

    // Main thread sets it (empty removes it); the engine's thread reads it.
    void setFrameTap(std::shared_ptr<MediaStreamFrameTap> tap);
    std::shared_ptr<MediaStreamFrameTap> frameTap() const;
    // The same for the decoded sound.
    void setAudioTap(std::shared_ptr<MediaStreamAudioTap> tap);
    std::shared_ptr<MediaStreamAudioTap> audioTap() const;

Q_SIGNALS:
    void frameArrived(const QVideoFrame &frame);

private:
    void deliverFrame();

    QString m_id;
    std::vector<MediaTrackInfo> m_tracks;
    std::atomic<int> m_frameConsumers { 0 };
    FrameMailbox m_mailbox;
    mutable std::mutex m_frameTapMutex;
    std::shared_ptr<MediaStreamFrameTap> m_frameTap;
    std::shared_ptr<MediaStreamAudioTap> m_audioTap;
};

using MediaStreamPtr = std::shared_ptr<MediaStream>;
