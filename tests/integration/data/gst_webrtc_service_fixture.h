// SPDX-License-Identifier: MIT
#pragma once
// Two GstWebRtcService instances in one process, a receiver and a camera,
// joined by real webrtcbin peers inside a private network namespace with STUN
// off.
#include "data/services/video_renderer.h"
#include "data/services/webrtc/gst_webrtc_service.h"
#include "data/services/webrtc/peer_listener.h"
#include "domain/errors/engine_error.h"
#include "domain/errors/state_error.h"
#include "domain/models/camera_quality_profile.h"
#include "support/glib_log_guard.h"
#include "support/qt_printers.h"
#include "support/signal_wait.h"
#include "support/wait_for_task.h"
#include "support/webrtc_test_namespace.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <ostream>
#include <vector>

constexpr int kFrameTimeoutMs = 20000;

inline const CameraQualityProfile &profile(const char *id)
{
    return CameraQualityProfile::fromId(QString::fromLatin1(id));
}

// Candidates wait until their peer has a remote description, as the
// session controller queues them.
// Hands what a peer reports to a test's own handlers; unset ones drop it.
struct PeerReports : PeerListener {
    std::function<void(const IceCandidate &)> candidate;
    std::function<void(const MediaStreamPtr &)> remoteStream;
    std::function<void(PeerConnectionState)> state;

    void onLocalCandidate(const IceCandidate &reported) override
    {
        if (candidate)
            candidate(reported);
    }
    void onRemoteStream(const MediaStreamPtr &stream) override
    {
        if (remoteStream)
            remoteStream(stream);
    }
    void onPeerConnectionState(PeerConnectionState reported) override
    {
        if (state)
            state(reported);
    }
};

struct CandidateRelay {
    GstWebRtcService *target = nullptr;
    bool ready = false;
    std::vector<IceCandidate> queued;

    void deliver(const IceCandidate &candidate)
    {
        if (!ready) {
            queued.push_back(candidate);
            return;
        }
        waitForTask(target->addCandidate(candidate.candidate, candidate.sdpMLineIndex, candidate.sdpMid));
    }
    void open()
    {
        ready = true;
        for (const auto &candidate : std::exchange(queued, {}))
            deliver(candidate);
    }
};

class GstWebRtcServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (WebRtcTestNamespace::current().isEmpty())
            GTEST_SKIP() << "needs the private network namespace (run through CTest as root)";
        qputenv("KESTROVA_STUN", "");
        qputenv("KESTROVA_TEST_CAMERA", "1280x720@30,1920x1080@30;1280x720@30,1920x1080@30");
        qputenv("KESTROVA_TEST_MICROPHONE", "1");
        qputenv("KESTROVA_AUDIO_SINK", "fakeaudiosink");
        qunsetenv("KESTROVA_VIDEO_CODECS");
        m_logs = std::make_unique<GLibLogGuard>();
    }

    void TearDown() override
    {
        if (!m_logs)
            return;
        if (m_camera)
            waitForTask(m_camera->close());
        if (m_receiver)
            waitForTask(m_receiver->close());
        if (m_remoteRenderer)
            waitForTask(m_remoteRenderer->dispose());
        m_camera.reset();
        m_receiver.reset();
        m_remoteRenderer.reset();
        EXPECT_TRUE(m_logs->messages().isEmpty()) << m_logs->messages().join(QLatin1Char('\n')).toStdString();
        m_logs.reset();
    }

    // Ends one session inside a test, so the next starts from nothing.
    void TearDownSession()
    {
        waitForTask(m_camera->close());
        waitForTask(m_receiver->close());
        waitForTask(m_remoteRenderer->dispose());
        m_camera.reset();
        m_receiver.reset();
        m_remoteRenderer.reset();
        m_toCamera = {};
        m_toReceiver = {};
    }

    void createServices()
    {
        m_receiver = std::make_unique<GstWebRtcService>();
        m_camera = std::make_unique<GstWebRtcService>();
        m_remoteRenderer = std::make_unique<VideoRenderer>();
        waitForTask(m_remoteRenderer->initialize());
        m_toCamera.target = m_camera.get();
        m_toReceiver.target = m_receiver.get();
    }

    void createPeers()
    {
        m_receiverReports.candidate = [this](const IceCandidate &c) { m_toCamera.deliver(c); };
        m_receiverReports.remoteStream = [this](const MediaStreamPtr &stream) {
            ++m_remoteStreamEvents;
            m_remoteRenderer->attach(stream);
        };
        m_receiverReports.state = [this](PeerConnectionState state) { m_receiverStates.push_back(state); };
        m_cameraReports.candidate = [this](const IceCandidate &c) { m_toReceiver.deliver(c); };
        m_cameraReports.state = [this](PeerConnectionState state) { m_cameraStates.push_back(state); };
        waitForTask(m_receiver->createPeer(m_receiverReports));
        waitForTask(m_camera->createPeer(m_cameraReports));
    }

    // The camera side's order: camera, peer, tracks, then the answer.
    void connect(const char *profileId)
    {
        createServices();
        negotiate(profileId);
    }

    void negotiate(const char *profileId)
    {
        waitForTask(m_camera->openCamera(true, profile(profileId), false));
        createPeers();
        waitForTask(m_camera->addLocalTracks());
        m_offer = waitForTask(m_receiver->makeOffer());
        m_answer = waitForTask(m_camera->acceptOffer(m_offer.sdp));
        m_toCamera.open();
        waitForTask(m_receiver->acceptAnswer(m_answer.sdp));
        m_toReceiver.open();
    }

    // Frames of this size keep arriving at the receiver's renderer.
    bool waitForFrames(QSize size, quint64 count = 10)
    {
        const quint64 start = m_remoteRenderer->statistics().frames;
        quint64 matching = 0;
        QElapsedTimer timer;
        timer.start();
        return waitForSignalUntil(
            m_remoteRenderer.get(), &VideoRenderer::frameRendered,
            [&] {
                if (m_remoteRenderer->videoSize() == size && m_remoteRenderer->statistics().frames > start)
                    ++matching;
                return matching >= count;
            },
            kFrameTimeoutMs);
    }

    // Declared before the services, so they outlive the peers that report to them.
    PeerReports m_receiverReports;
    PeerReports m_cameraReports;
    std::unique_ptr<GLibLogGuard> m_logs;
    std::unique_ptr<GstWebRtcService> m_receiver;
    std::unique_ptr<GstWebRtcService> m_camera;
    std::unique_ptr<VideoRenderer> m_remoteRenderer;
    CandidateRelay m_toCamera;
    CandidateRelay m_toReceiver;
    SessionDescription m_offer;
    SessionDescription m_answer;
    int m_remoteStreamEvents = 0;
    std::vector<PeerConnectionState> m_receiverStates;
    std::vector<PeerConnectionState> m_cameraStates;
};
