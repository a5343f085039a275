// SPDX-License-Identifier: MIT
#include "data/services/webrtc/rtp_sender.h"

#include "data/services/webrtc/capture_track.h"

#include <gst/webrtc/webrtc.h>

RtpSender::RtpSender(QString kind, std::shared_ptr<CaptureTrack> track)
    : m_kind(std::move(kind)), m_track(std::move(track))
{
}

RtpSender::~RtpSender()
{
    if (m_track && m_feeding && m_appsrc)
        m_track->removeOutput(m_appsrc.get());
}
