// SPDX-License-Identifier: MIT
// The two services of the fixture through a live session's changes (the
// other camera, a muted microphone), their teardown, what the engine refuses
// and the figures a run prints.
#include "gst_webrtc_service_fixture.h"

namespace {

double darkShare(const VideoRenderer &renderer)
{
    QVideoFrame frame = renderer.videoSink()->videoFrame();
    if (!frame.map(QVideoFrame::ReadOnly))
        return -1;
    const quint8 *luma = frame.bits(0) + (frame.height() / 2) * frame.bytesPerLine(0);
    int dark = 0;
    for (int x = 0; x < frame.width(); ++x)
        dark += luma[x] < 40 ? 1 : 0;
    frame.unmap();
    return double(dark) / frame.width();
}

TEST_F(GstWebRtcServiceTest, SwitchingCamerasKeepsTheStreamAndShowsTheOtherCamera)
{
    createServices();
    waitForTask(m_camera->openCamera(true, profile("720p30"), true)); // front: the first camera, dark
    createPeers();
    waitForTask(m_camera->addLocalTracks());
    const SessionDescription offer = waitForTask(m_receiver->makeOffer());
    const SessionDescription answer = waitForTask(m_camera->acceptOffer(offer.sdp));
    waitForTask(m_receiver->acceptAnswer(answer.sdp));
    ASSERT_TRUE(waitForFrames(QSize(1280, 720)));
    EXPECT_GT(darkShare(*m_remoteRenderer), 0.7);

    const MediaStreamPtr before = m_camera->localStream();
    waitForTask(m_camera->switchCamera()); // the second camera: bright colour bars
    EXPECT_EQ(m_camera->localStream(), before);
    EXPECT_TRUE(waitForSignalUntil(
        m_remoteRenderer.get(), &VideoRenderer::frameRendered, [&] { return darkShare(*m_remoteRenderer) < 0.3; },
        kFrameTimeoutMs));
    EXPECT_TRUE(waitForFrames(QSize(1280, 720)));
}

TEST_F(GstWebRtcServiceTest, MutedMicrophoneStaysOnThePeerWhileVideoFlows)
{
    connect("720p30");
    ASSERT_TRUE(waitForFrames(QSize(1280, 720)));
    waitForTask(m_camera->setMicrophoneEnabled(false));
    const auto tracks = m_camera->localStream()->tracks();
    ASSERT_EQ(tracks.size(), 2u);
    EXPECT_TRUE(tracks[0].enabled);
    EXPECT_EQ(tracks[1].kind, QStringLiteral("audio"));
    EXPECT_FALSE(tracks[1].enabled);
    EXPECT_TRUE(waitForFrames(QSize(1280, 720)));
    EXPECT_TRUE(m_remoteRenderer->stream()->hasTrack(QStringLiteral("audio")));

    // Without audio there is nothing to mute.
    waitForTask(m_camera->openCamera(false, profile("720p30"), false));
    EXPECT_FALSE(m_camera->localStream()->hasTrack(QStringLiteral("audio")));
    waitForTask(m_camera->setMicrophoneEnabled(true));
    EXPECT_EQ(m_camera->localStream()->tracks().size(), 1u);
}

int openSockets()
{
    int count = 0;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QFileInfo &fd : fds.entryInfoList(QDir::System | QDir::NoDotAndDotDot)) {
        if (fd.symLinkTarget().contains(QLatin1String("socket:"))
            || QFile::symLinkTarget(fd.filePath()).startsWith(QLatin1String("socket:")))
            ++count;
    }
    return count;
}

TEST_F(GstWebRtcServiceTest, CloseReleasesEverythingAndTwiceIsHarmless)
{
    createServices();
    // GStreamer keeps a few process-wide wake-up socket pairs from its first
    // use on; everything a session opens must be gone again after close.
    waitForTask(m_camera->openCamera(true, profile("720p30"), false));
    waitForTask(m_camera->closeLocalStream());
    const int socketsBefore = openSockets();
    negotiate("720p30");
    ASSERT_TRUE(waitForFrames(QSize(1280, 720)));
    EXPECT_GT(openSockets(), socketsBefore);

    waitForTask(m_camera->close());
    waitForTask(m_camera->close());
    waitForTask(m_receiver->close());
    waitForTask(m_receiver->closePeer());
    EXPECT_FALSE(m_camera->hasPeer());
    EXPECT_FALSE(m_camera->localStream());
    EXPECT_EQ(openSockets(), socketsBefore);

    for (auto *service : { m_camera.get(), m_receiver.get() }) {
        try {
            waitForTask(service->makeOffer());
            ADD_FAILURE() << "makeOffer without a peer";
        } catch (const StateError &error) {
            EXPECT_EQ(error.text(), QStringLiteral("The WebRTC session is not ready."));
        }
        EXPECT_THROW(waitForTask(service->acceptAnswer(QStringLiteral("v=0"))), StateError);
        EXPECT_THROW(waitForTask(service->addCandidate(QStringLiteral("candidate:1"), 0, std::nullopt)), StateError);
        // Nothing to act on: no error.
        waitForTask(service->addLocalTracks());
        waitForTask(service->removeLocalTracks());
        waitForTask(service->switchCamera());
        waitForTask(service->setMicrophoneEnabled(false));
    }
}

TEST_F(GstWebRtcServiceTest, EngineRefusalsPropagate)
{
    createServices();
    createPeers();
    EXPECT_THROW(waitForTask(m_camera->acceptOffer(QStringLiteral("this is not SDP"))), EngineError);
    EXPECT_THROW(waitForTask(m_camera->addCandidate(QStringLiteral("garbage"), 0, std::nullopt)), EngineError);
    // A candidate for a media id the remote description does not name.
    EXPECT_THROW(waitForTask(m_camera->addCandidate(QStringLiteral("candidate:1 1 UDP 1 10.77.50.1 9 typ host"),
                     std::nullopt, QStringLiteral("nope"))),
        EngineError);
}

// The description with its second media section renamed to the first's
// media id.
QString withRepeatedMediaId(QString sdp)
{
    static const QRegularExpression mid(QStringLiteral("a=mid:([^\\r\\n]+)\\r\\n"));
    QStringList ids;
    for (auto match = mid.globalMatch(sdp); match.hasNext();)
        ids << match.next().captured(1);
    if (ids.size() < 2)
        return {};
    sdp.replace(QStringLiteral("a=mid:%1\r\n").arg(ids[1]), QStringLiteral("a=mid:%1\r\n").arg(ids[0]));
    return sdp;
}

template <typename T> QString refusalOf(QCoro::Task<T> task)
{
    try {
        waitForTask(std::move(task));
    } catch (const EngineError &error) {
        return error.text();
    }
    return QStringLiteral("(accepted)");
}

TEST_F(GstWebRtcServiceTest, ARepeatedMediaIdIsRefusedOnBothSidesAndTheRealDescriptionsStillConnect)
{
    // Taken by the engine, either one crashes its side when the first
    // packet arrives for the section left without a transceiver.
    const QString refusal = QStringLiteral(
        "The WebRTC engine refused the description: the media id “video0” names more than one media section.");
    createServices();
    waitForTask(m_camera->openCamera(true, profile("720p30"), false));
    createPeers();
    waitForTask(m_camera->addLocalTracks());
    m_offer = waitForTask(m_receiver->makeOffer());
    EXPECT_EQ(refusalOf(m_camera->acceptOffer(withRepeatedMediaId(m_offer.sdp))), refusal);
    m_answer = waitForTask(m_camera->acceptOffer(m_offer.sdp));
    EXPECT_EQ(refusalOf(m_receiver->acceptAnswer(withRepeatedMediaId(m_answer.sdp))), refusal);
    m_toCamera.open();
    waitForTask(m_receiver->acceptAnswer(m_answer.sdp));
    m_toReceiver.open();
    EXPECT_TRUE(waitForFrames(QSize(1280, 720)));
}

TEST_F(GstWebRtcServiceTest, HostileCandidatesAreRefusedOnBothSidesAndTheEndOfCandidatesIsQuiet)
{
    struct Case {
        const char *what;
        const char *candidate;
        std::optional<int> lineIndex;
        std::optional<QString> mid;
        bool refused;
    };
    const char *valid = "candidate:1 1 udp 2122260223 10.77.50.9 5000 typ host";
    const std::vector<Case> cases {
        // libnice reads a null tcptype: GLib-CRITICAL.
        { "a TCP candidate without tcptype", "candidate:1 1 tcp 1518280447 10.77.50.9 9 typ host", 0, std::nullopt,
            true },
        { "not a candidate line", "candidate:x y z", 0, std::nullopt, true },
        { "a line index past the last section", valid, 7, std::nullopt, true },
        { "an unknown media id beside a line index", valid, 0, QStringLiteral("nope"), true },
        { "the end of candidates", "end-of-candidates", 0, std::nullopt, false },
        { "the end of candidates, as an attribute", "a=end-of-candidates", std::nullopt, QStringLiteral("video0"),
            false },
    };
    connect("720p30");
    for (const Case &c : cases) {
        for (GstWebRtcService *side : { m_camera.get(), m_receiver.get() }) {
            const QString candidate = QString::fromUtf8(c.candidate);
            if (c.refused)
                EXPECT_THROW(waitForTask(side->addCandidate(candidate, c.lineIndex, c.mid)), EngineError) << c.what;
            else
                EXPECT_NO_THROW(waitForTask(side->addCandidate(candidate, c.lineIndex, c.mid))) << c.what;
        }
    }
    // The session is untouched, and the engine logged nothing (TearDown).
    EXPECT_TRUE(waitForFrames(QSize(1280, 720)));
}

// Not a pass/fail timing: prints what the link achieves between two services
// (test camera stamp → receiver renderer), for the record.
TEST_F(GstWebRtcServiceTest, PrintsCaptureToRendererLatencyAndFrameRate)
{
    for (const char *id : { "720p30", "1080p30" }) {
        connect(id);
        const CameraQualityProfile &p = profile(id);
        ASSERT_TRUE(waitForFrames(QSize(p.width, p.height), 60)); // warm-up
        m_remoteRenderer->resetStatistics();
        QElapsedTimer clock;
        clock.start();
        const quint64 wanted = quint64(p.frameRate) * 10;
        ASSERT_TRUE(waitForSignalUntil(
            m_remoteRenderer.get(), &VideoRenderer::frameRendered,
            [&] { return m_remoteRenderer->statistics().frames >= wanted; }, 30000));
        const VideoRendererStatistics stats = m_remoteRenderer->statistics();
        const double seconds = double(clock.elapsed()) / 1000.0;
        ASSERT_GT(stats.stampedFrames, 0u);
        std::printf("Kestrova link %s: capture-to-renderer latency p50 %.1f ms, p95 %.1f ms; %.1f fps received "
                    "(%llu frames in %.1f s)\n",
            id, *stats.latencyP50Ms, *stats.latencyP95Ms, double(stats.frames) / seconds,
            static_cast<unsigned long long>(stats.frames), seconds);
        std::fflush(stdout);
        TearDownSession();
    }
}

} // namespace
