// SPDX-License-Identifier: MIT
#pragma once

#include "data/services/webrtc/media_stream.h"

#include <memory>
#include <vector>

class CaptureTrack;

// The open camera (and microphone) of the camera side: its capture tracks in
// stream order (video, then audio) and the public stream that renderers show.
class LocalMediaStream {
public:
    LocalMediaStream(MediaStreamPtr stream, std::vector<std::shared_ptr<CaptureTrack>> tracks, std::size_t cameraIndex);
    ~LocalMediaStream();
    LocalMediaStream(const LocalMediaStream &) = delete;
    LocalMediaStream &operator=(const LocalMediaStream &) = delete;

    const MediaStreamPtr &stream() const { return m_stream; }
    const std::vector<std::shared_ptr<CaptureTrack>> &tracks() const { return m_tracks; }
    std::shared_ptr<CaptureTrack> firstTrack(const QString &kind) const;

    std::size_t cameraIndex() const { return m_cameraIndex; }
    void setCameraIndex(std::size_t index) { m_cameraIndex = index; }

    // Stops every track, one after another.
    void stop();

private:
    MediaStreamPtr m_stream;
    std::vector<std::shared_ptr<CaptureTrack>> m_tracks;
    std::size_t m_cameraIndex = 0;
};
