// SPDX-License-Identifier: MIT
#include "data/services/webrtc/media_stream.h"

#include <algorithm>

// Hands decoded frames from the engine's thread to the main thread: offerFrame puts one in the
// mailbox and queues deliverFrame, which emits it to the renderers. The taps are a separate path,
// set here and fetched by whoever feeds them.
MediaStream::MediaStream(QString id, QObject *parent) : QObject(parent), m_id(std::move(id))
{
}

MediaStream::~MediaStream() = default;

bool MediaStream::hasTrack(const QString &kind) const
{
    return std::any_of(m_tracks.begin(), m_tracks.end(), [&](const MediaTrackInfo &t) { return t.kind == kind; });
}

void MediaStream::setTracks(std::vector<MediaTrackInfo> tracks)
{
    m_tracks = std::move(tracks);
}

void MediaStream::setTracksEnabled(const QString &kind, bool enabled)
{
    for (auto &track : m_tracks) {
        if (track.kind == kind)
            track.enabled = enabled;
    }
}

void MediaStream::offerFrame(QVideoFrame frame)
{
    // Only a post() that returns true queues a call, so a burst of frames need not fill the event
    // queue.
    if (m_mailbox.post(std::move(frame)))
        QMetaObject::invokeMethod(this, &MediaStream::deliverFrame, Qt::QueuedConnection);
}

void MediaStream::deliverFrame()
{
    if (std::optional<QVideoFrame> frame = m_mailbox.take())
        Q_EMIT frameArrived(*frame);
}

void MediaStream::setFrameTap(std::shared_ptr<MediaStreamFrameTap> tap)
{
    const std::lock_guard lock(m_frameTapMutex);
    // The old tap may be destroyed here with the mutex held, so its destructor must not call the
    // tap accessors.
    m_frameTap = std::move(tap);
}

std::shared_ptr<MediaStreamFrameTap> MediaStream::frameTap() const
{
    const std::lock_guard lock(m_frameTapMutex);
    // The returned copy keeps the tap alive for the caller even if it is replaced meanwhile.
    return m_frameTap;
}

void MediaStream::setAudioTap(std::shared_ptr<MediaStreamAudioTap> tap)
{
    const std::lock_guard lock(m_frameTapMutex);
    m_audioTap = std::move(tap);
}

std::shared_ptr<MediaStreamAudioTap> MediaStream::audioTap() const
{
    const std::lock_guard lock(m_frameTapMutex);
    return m_audioTap;
}
