// SPDX-License-Identifier: MIT
#include "data/services/webrtc/local_media_stream.h"

#include "data/services/webrtc/capture_track.h"

// Shares ownership of the capture tracks but ends their capture itself: destruction stops each
// one, even if another holder keeps it alive.
LocalMediaStream::LocalMediaStream(
    MediaStreamPtr stream, std::vector<std::shared_ptr<CaptureTrack>> tracks, std::size_t cameraIndex)
    : m_stream(std::move(stream)), m_tracks(std::move(tracks)), m_cameraIndex(cameraIndex)
{
}

LocalMediaStream::~LocalMediaStream()
{
    // After an explicit stop(), this stops each track a second time.
    stop();
}

std::shared_ptr<CaptureTrack> LocalMediaStream::firstTrack(const QString &kind) const
{
    for (const auto &track : m_tracks) {
        if (track->kind() == kind)
            return track;
    }
    return nullptr;
}

void LocalMediaStream::stop()
{
    for (const auto &track : m_tracks)
        track->stop();
}
