// SPDX-License-Identifier: MIT
// Two WebRtcServices in one process, a receiver and a camera, joined by real
// webrtcbin peers inside a private network namespace with STUN off.
#include "data/services/video_renderer.h"
#include "data/services/webrtc_service.h"
#include "domain/errors/engine_error.h"
#include "domain/errors/state_error.h"
#include "domain/models/camera_quality_profile.h"
#include "support/glib_log_guard.h"
#include "support/qt_printers.h"
#include "support/signal_wait.h"
#include "support/webrtc_test_namespace.h"

#include <QElapsedTimer>
#include <QFile>

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Joins a receiving and a sending service in one process and checks that video sent by one is
// rendered from the other's stream. The receiver makes the offer and the camera answers, while two
// relays carry candidates across and hold them back until the far side has its remote description.
// Incoming streams are attached to one renderer, whose size and frame count show whether media
// flows. A log guard spans the run from SetUp to the end of TearDown, so GLib warnings raised
// while the peers close also fail the test.
constexpr int kFrameTimeoutMs = 20000;

const CameraQualityProfile &profile(const char *id)
{
    return CameraQualityProfile::fromId(QString::fromLatin1(id));
}

// Candidates wait until their peer has a remote description, as the
// session controller queues them.
struct CandidateRelay {
    // Not owned. createServices sets it before the peers exist, so it is valid by the time a
    // candidate arrives.
    WebRtcService *target = nullptr;
    bool ready = false;
    std::vector<IceCandidate> queued;

    void deliver(const IceCandidate &candidate)
    {
        if (!ready) {
            queued.push_back(candidate);
            return;
        }
        // waitFor can spin a nested event loop, so another candidate may enter deliver before this
        // call returns.
        QCoro::waitFor(target->addCandidate(candidate.candidate, candidate.sdpMLineIndex, candidate.sdpMid));
    }
    void open()
    {
        // Must be set before the loop: with it still false, deliver would put the candidates
        // straight back into the queue.
        ready = true;
        // The exchange leaves queued empty and walks a separate vector, so nothing delivered
        // during the loop can disturb the iteration.
        for (const auto &candidate : std::exchange(queued, {}))
            deliver(candidate);
    }
};

class WebRtcServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (WebRtcTestNamespace::current().isEmpty())
            GTEST_SKIP() << "needs the private network namespace (run through CTest as root)";
        // The environment is set here, ahead of createServices, so both services are built with
        // these values in place.
        qputenv("KESTROVA_STUN", "");
        // Both groups include 1280x720@30, the size the H264 test waits for.
        qputenv("KESTROVA_TEST_CAMERA", "1280x720@30,1920x1080@30;1280x720@30,1920x1080@30");
        qputenv("KESTROVA_TEST_MICROPHONE", "1");
        qputenv("KESTROVA_AUDIO_SINK", "fakeaudiosink");
        // Drops a value inherited from the shell, which could otherwise differ between machines.
        qunsetenv("KESTROVA_VIDEO_CODECS");
        m_logs = std::make_unique<GLibLogGuard>();
    }

    void TearDown() override
    {
        // GoogleTest runs TearDown even after a skip in SetUp. An empty guard marks that case, as
        // it is the last thing SetUp makes.
        if (!m_logs)
            return;
        // The close tasks are waited for while their objects still live. The null checks cover a
        // test that stopped before creating them.
        if (m_camera)
            QCoro::waitFor(m_camera->close());
        if (m_receiver)
            QCoro::waitFor(m_receiver->close());
        if (m_remoteRenderer)
            QCoro::waitFor(m_remoteRenderer->dispose());
        m_camera.reset();
        m_receiver.reset();
        m_remoteRenderer.reset();
        // Checked after the services and renderer are gone, so warnings from their destructors
        // count too. EXPECT lets the guard still be released below.
        EXPECT_TRUE(m_logs->messages().isEmpty()) << m_logs->messages().join(QLatin1Char('\n')).toStdString();
        m_logs.reset();
    }

    void createServices()
    {
        m_receiver = std::make_unique<WebRtcService>();
        m_camera = std::make_unique<WebRtcService>();
        m_remoteRenderer = std::make_unique<VideoRenderer>();
        QCoro::waitFor(m_remoteRenderer->initialize());
        // Each relay is named for where it delivers: m_toCamera takes what the receiver gathers,
        // and m_toReceiver the reverse.
        m_toCamera.target = m_camera.get();
        m_toReceiver.target = m_receiver.get();
    }

    void createPeers()
    {
        QCoro::waitFor(m_receiver->createPeer([this](const IceCandidate &c) { m_toCamera.deliver(c); },
            [this](const MediaStreamPtr &stream) {
                ++m_remoteStreamEvents;
                m_remoteRenderer->attach(stream);
            },
            [this](PeerConnectionState state) { m_receiverStates.push_back(state); }));
        QCoro::waitFor(m_camera->createPeer([this](const IceCandidate &c) { m_toReceiver.deliver(c); },
            [](const MediaStreamPtr &) {}, [this](PeerConnectionState state) { m_cameraStates.push_back(state); }));
    }

    // The camera side's order: camera, peer, tracks, then the answer.
    void connect(const char *profileId)
    {
        createServices();
        QCoro::waitFor(m_camera->openCamera(true, profile(profileId), false));
        createPeers();
        QCoro::waitFor(m_camera->addLocalTracks());
        m_offer = QCoro::waitFor(m_receiver->makeOffer());
        m_answer = QCoro::waitFor(m_camera->acceptOffer(m_offer.sdp));
        // acceptOffer has given the camera its remote description, so the receiver's held
        // candidates can go in now.
        m_toCamera.open();
        QCoro::waitFor(m_receiver->acceptAnswer(m_answer.sdp));
        // Opened later than the other relay, because the receiver has no remote description until
        // it accepts the answer.
        m_toReceiver.open();
    }

    // Frames of this size keep arriving at the receiver's renderer.
    bool waitForFrames(QSize size, quint64 count = 10)
    {
        // Baseline that keeps frames rendered before this call from counting: with 12 here, a
        // check matches from frame 13 on.
        const quint64 start = m_remoteRenderer->statistics().frames;
        quint64 matching = 0;
        QElapsedTimer timer;
        timer.start();
        return waitForSignalUntil(
            m_remoteRenderer.get(), &VideoRenderer::frameRendered,
            [&] {
                // A frame of another size is passed over without resetting the count, so a stream
                // that starts smaller can still succeed.
                if (m_remoteRenderer->videoSize() == size && m_remoteRenderer->statistics().frames > start)
                    ++matching;
                return matching >= count;
            },
            kFrameTimeoutMs);
    }

    std::unique_ptr<GLibLogGuard> m_logs;
    std::unique_ptr<WebRtcService> m_receiver;
    std::unique_ptr<WebRtcService> m_camera;
    std::unique_ptr<VideoRenderer> m_remoteRenderer;
    CandidateRelay m_toCamera;
    CandidateRelay m_toReceiver;
    SessionDescription m_offer;
    SessionDescription m_answer;
    int m_remoteStreamEvents = 0;
    std::vector<PeerConnectionState> m_receiverStates;
    std::vector<PeerConnectionState> m_cameraStates;
};

TEST_F(WebRtcServiceTest, H264FramesReachTheReceiverAtTheProfileSize)
{
    connect("720p30");
    EXPECT_EQ(m_offer.type, QStringLiteral("offer"));
    EXPECT_EQ(m_answer.type, QStringLiteral("answer"));
    EXPECT_TRUE(m_offer.sdp.contains(QLatin1String("a=candidate:")));
    EXPECT_TRUE(m_answer.sdp.contains(QLatin1String("H264/90000"))) << m_answer.sdp.toStdString();
    ASSERT_TRUE(waitForFrames(QSize(1280, 720)));
    EXPECT_GT(m_remoteStreamEvents, 0);
    // Searches the whole history, since other states may come before or after connected.
    EXPECT_TRUE(std::find(m_receiverStates.begin(), m_receiverStates.end(), PeerConnectionState::connected)
        != m_receiverStates.end());
    // ASSERT, because the next line dereferences the stream.
    ASSERT_TRUE(m_remoteRenderer->stream());
    EXPECT_TRUE(m_remoteRenderer->stream()->hasTrack(QStringLiteral("video")));
}

} // namespace
