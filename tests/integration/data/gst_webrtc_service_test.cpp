// SPDX-License-Identifier: MIT
// Two GstWebRtcService instances in one process, a receiver and a camera,
// joined by real webrtcbin peers inside a private network namespace with STUN
// off.
#include "gst_webrtc_service_fixture.h"

namespace {

struct StreamCase {
    const char *codecs; // the receiver's preference
    const char *profile;
    const char *rtpmap;
    QSize size;
};

void PrintTo(const StreamCase &c, std::ostream *os)
{
    *os << c.codecs << ' ' << c.profile;
}

class WebRtcStreamTest : public GstWebRtcServiceTest, public ::testing::WithParamInterface<StreamCase> { };

TEST_P(WebRtcStreamTest, FramesReachTheReceiverAtTheProfileSize)
{
    qputenv("KESTROVA_VIDEO_CODECS", GetParam().codecs);
    connect(GetParam().profile);
    EXPECT_EQ(m_offer.type, QStringLiteral("offer"));
    EXPECT_EQ(m_answer.type, QStringLiteral("answer"));
    EXPECT_TRUE(m_offer.sdp.contains(QLatin1String("a=candidate:")));
    EXPECT_TRUE(m_answer.sdp.contains(QLatin1String("a=candidate:")));
    EXPECT_TRUE(m_answer.sdp.contains(QLatin1String(GetParam().rtpmap))) << m_answer.sdp.toStdString();
    if (QLatin1String(GetParam().rtpmap).startsWith(QLatin1String("H264"))) {
        EXPECT_TRUE(m_answer.sdp.contains(QLatin1String("profile-level-id=42e02a"))) << m_answer.sdp.toStdString();
    }
    ASSERT_TRUE(waitForFrames(GetParam().size));
    EXPECT_GT(m_remoteStreamEvents, 0);
    EXPECT_TRUE(std::find(m_receiverStates.begin(), m_receiverStates.end(), PeerConnectionState::connected)
        != m_receiverStates.end());
    EXPECT_TRUE(std::find(m_cameraStates.begin(), m_cameraStates.end(), PeerConnectionState::connected)
        != m_cameraStates.end());
    ASSERT_TRUE(m_remoteRenderer->stream());
    EXPECT_TRUE(m_remoteRenderer->stream()->hasTrack(QStringLiteral("video")));
    EXPECT_GT(m_remoteRenderer->statistics().stampedFrames, 0u);
    // The camera's video asks for its lost packets again (the engine alone
    // leaves that to the audio section's choice, which is no).
    const ReceiveRepairStatus repair = m_receiver->receiveRepairStatus();
    EXPECT_EQ(repair.videoStreams, 1);
    EXPECT_EQ(repair.videoStreamsAskingAgain, 1);
}

INSTANTIATE_TEST_SUITE_P(Codecs, WebRtcStreamTest,
    ::testing::Values(StreamCase { "H264,VP8", "720p30", "H264/90000", QSize(1280, 720) },
        StreamCase { "VP8,H264", "720p30", "VP8/90000", QSize(1280, 720) },
        StreamCase { "H264,VP8", "1080p30", "H264/90000", QSize(1920, 1080) }),
    [](const auto &info) {
        const std::string codecs = info.param.codecs;
        return codecs.substr(0, codecs.find(',')) + "_" + info.param.profile;
    });

TEST_F(GstWebRtcServiceTest, APeerWhoseCertificateIsNotTheAnnouncedOneIsRefused)
{
    // What an impostor who answered in the camera's place would look like:
    // the description names one certificate, the handshake shows another.
    createServices();
    waitForTask(m_camera->openCamera(true, profile("720p30"), false));
    createPeers();
    waitForTask(m_camera->addLocalTracks());
    m_offer = waitForTask(m_receiver->makeOffer());
    m_answer = waitForTask(m_camera->acceptOffer(m_offer.sdp));
    static const QRegularExpression fingerprint(QStringLiteral("(a=fingerprint:sha-256 )[0-9A-Fa-f:]+"));
    QString forged = m_answer.sdp;
    forged.replace(fingerprint, QStringLiteral("\\1") + QStringLiteral("00:").repeated(31) + QStringLiteral("00"));
    ASSERT_NE(forged, m_answer.sdp);
    m_toCamera.open();
    waitForTask(m_receiver->acceptAnswer(forged));
    m_toReceiver.open();

    QTimer tick;
    tick.start(20);
    const auto has = [](const std::vector<PeerConnectionState> &states, PeerConnectionState wanted) {
        return std::find(states.begin(), states.end(), wanted) != states.end();
    };
    // The handshake itself goes through; only the receiver's check refuses
    // it ("refused" comes from that check alone, never from a failed
    // handshake). Whether the camera reports connected first depends on
    // whether its last handshake flight lands before the receiver closes,
    // which a busy machine decides either way, so only the receiver is
    // waited for.
    ASSERT_TRUE(waitForSignalUntil(
        &tick, &QTimer::timeout, [&] { return has(m_receiverStates, PeerConnectionState::refused); }, kFrameTimeoutMs))
        << "the receiver did not refuse the forged certificate";
    EXPECT_FALSE(has(m_receiverStates, PeerConnectionState::connected));
    EXPECT_EQ(m_remoteRenderer->statistics().frames, 0u);
}

TEST_F(GstWebRtcServiceTest, ReceiverOfferAsksForVideoThenAudioAndKeepsAudioForLibwebrtcCameras)
{
    createServices();
    createPeers();
    const SessionDescription offer = waitForTask(m_receiver->makeOffer());
    const QString &sdp = offer.sdp;
    const auto video = sdp.indexOf(QLatin1String("m=video "));
    const auto audio = sdp.indexOf(QLatin1String("m=audio "));
    ASSERT_GE(video, 0);
    ASSERT_GT(audio, video);
    EXPECT_EQ(sdp.count(QLatin1String("a=recvonly")), 2);
    EXPECT_TRUE(sdp.contains(QLatin1String("a=group:BUNDLE")));
    // A bundle-only audio section (port 0) is rejected by libwebrtc cameras.
    EXPECT_FALSE(sdp.contains(QLatin1String("m=audio 0 ")));
    EXPECT_FALSE(sdp.contains(QLatin1String("a=bundle-only")));
    EXPECT_TRUE(sdp.contains(QLatin1String("packetization-mode=1")));
    EXPECT_TRUE(sdp.contains(QLatin1String("profile-level-id=42e0")));
    EXPECT_TRUE(sdp.contains(QLatin1String("OPUS/48000/2"), Qt::CaseInsensitive));

    // A peer that already has both kinds gets no further transceivers.
    const SessionDescription again = waitForTask(m_receiver->makeOffer());
    EXPECT_EQ(again.sdp.count(QLatin1String("m=")), 2);
}

QString fixture(const char *name)
{
    // Beside the sources: tests/fixtures/sdp, captured from real peers.
    QFile file(QStringLiteral(KESTROVA_TEST_FIXTURES "/sdp/") + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// The lines of one media section of an SDP text.
QStringList section(const QString &sdp, const QString &kind)
{
    QStringList lines;
    bool inside = false;
    for (const QString &line : sdp.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
        if (line.startsWith(QLatin1String("m=")))
            inside = line.startsWith(QLatin1String("m=") + kind + QLatin1Char(' '));
        if (inside)
            lines << line;
    }
    return lines;
}

struct FixtureCase {
    const char *file;
    const char *videoPayload; // the offer's first codec we can encode
    const char *videoMid;
    const char *audioMid;
    const char *transportCc; // the answer's extmap line for it, if offered
};

void PrintTo(const FixtureCase &c, std::ostream *os)
{
    *os << c.file;
}

class WebRtcFixtureTest : public GstWebRtcServiceTest, public ::testing::WithParamInterface<FixtureCase> { };

TEST_P(WebRtcFixtureTest, RealOfferIsAnsweredWithSendOnlyVideoAndAudio)
{
    const QString offer = fixture(GetParam().file);
    ASSERT_FALSE(offer.isEmpty());
    createServices();
    waitForTask(m_camera->openCamera(true, profile("720p30"), true));
    createPeers();
    waitForTask(m_camera->addLocalTracks());
    const SessionDescription answer = waitForTask(m_camera->acceptOffer(offer));
    const QStringList video = section(answer.sdp, QStringLiteral("video"));
    const QStringList audio = section(answer.sdp, QStringLiteral("audio"));
    ASSERT_FALSE(video.isEmpty()) << answer.sdp.toStdString();
    ASSERT_FALSE(audio.isEmpty()) << answer.sdp.toStdString();
    EXPECT_TRUE(video.first().startsWith(
        QStringLiteral("m=video 9 UDP/TLS/RTP/SAVPF %1").arg(QLatin1String(GetParam().videoPayload))))
        << video.first().toStdString();
    EXPECT_FALSE(audio.first().startsWith(QLatin1String("m=audio 0 "))) << audio.first().toStdString();
    EXPECT_TRUE(audio.first().contains(QLatin1String(" 111"))) << audio.first().toStdString();
    for (const QStringList *lines : { &video, &audio }) {
        EXPECT_TRUE(lines->contains(QLatin1String("a=sendonly")));
        EXPECT_TRUE(std::any_of(
            lines->begin(), lines->end(), [](const QString &l) { return l.startsWith(QLatin1String("a=ssrc:")); }));
    }
    EXPECT_TRUE(video.contains(QStringLiteral("a=mid:%1").arg(QLatin1String(GetParam().videoMid))));
    EXPECT_TRUE(audio.contains(QStringLiteral("a=mid:%1").arg(QLatin1String(GetParam().audioMid))));
    if (GetParam().transportCc)
        EXPECT_TRUE(video.contains(QLatin1String(GetParam().transportCc))) << answer.sdp.toStdString();
    else
        EXPECT_FALSE(answer.sdp.contains(QLatin1String("transport-wide-cc"))) << answer.sdp.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Fixtures, WebRtcFixtureTest,
    ::testing::Values(FixtureCase { "chromium_recvonly_offer.sdp", "96", "0", "1",
                          "a=extmap:4 http://www.ietf.org/id/draft-holmer-rmcat-transport-wide-cc-extensions-01" },
        FixtureCase { "webrtcbin_max_bundle_recvonly_offer.sdp", "102", "video0", "audio1", nullptr }),
    [](const auto &info) {
        const std::string file = info.param.file;
        return file.substr(0, file.find('_'));
    });

TEST_F(GstWebRtcServiceTest, ProfileTheCameraCannotDeliverIsRefusedAndALowerOneOpens)
{
    qputenv("KESTROVA_TEST_CAMERA", "1280x720@30");
    createServices();
    EXPECT_THROW(waitForTask(m_camera->openCamera(true, profile("1080p30"), false)), EngineError);
    EXPECT_FALSE(m_camera->localStream());
    EXPECT_THROW(waitForTask(m_camera->openCamera(true, profile("720p60"), false)), EngineError);
    const MediaStreamPtr stream = waitForTask(m_camera->openCamera(true, profile("720p30"), false));
    ASSERT_TRUE(stream);
    EXPECT_EQ(m_camera->localStream(), stream);
    EXPECT_TRUE(stream->hasTrack(QStringLiteral("video")));
    EXPECT_TRUE(stream->hasTrack(QStringLiteral("audio")));
}

// The camera offers again on its peer and applies the receiver's answer.
QCoro::Task<SessionDescription> renegotiate(GstWebRtcService &camera, GstWebRtcService &receiver)
{
    const SessionDescription offer = co_await camera.makeOffer();
    const SessionDescription answer = co_await receiver.acceptOffer(offer.sdp);
    co_await camera.acceptAnswer(answer.sdp);
    co_return offer;
}

TEST_F(GstWebRtcServiceTest, NewTracksAfterAQualityChangeBringTheNewSizeOnTheSamePeer)
{
    connect("720p30");
    ASSERT_TRUE(waitForFrames(QSize(1280, 720)));

    // The camera side's quality change: new stream, swap the tracks, offer again.
    waitForTask(m_camera->openCamera(true, profile("1080p30"), false));
    waitForTask(m_camera->removeLocalTracks());
    waitForTask(m_camera->addLocalTracks());
    waitForTask(m_camera->addLocalTracks()); // both senders known: adds nothing
    // Driven from a coroutine, as the session controller drives it.
    const SessionDescription offer = waitForTask(renegotiate(*m_camera, *m_receiver));
    EXPECT_EQ(offer.sdp.count(QLatin1String("m=")), 2);
    EXPECT_EQ(section(offer.sdp, QStringLiteral("video")).count(QStringLiteral("a=sendonly")), 1);
    EXPECT_TRUE(waitForFrames(QSize(1920, 1080)));
    EXPECT_TRUE(m_receiver->hasPeer());
}

const QLatin1String kTransportCcUri("http://www.ietf.org/id/draft-holmer-rmcat-transport-wide-cc-extensions-01");

// Until the camera's rate adaptation has read `count` feedback packets.
bool waitForTransportFeedback(const GstWebRtcService &camera, std::uint64_t count)
{
    QTimer tick;
    tick.start(50);
    return waitForSignalUntil(
        &tick, &QTimer::timeout, [&] { return camera.sendRateStatus().transportFeedback >= count; }, kFrameTimeoutMs);
}

TEST_F(GstWebRtcServiceTest, TransportWideFeedbackIsNegotiatedAndTheReceiverSendsIt)
{
    connect("720p30");
    for (const QString &kind : { QStringLiteral("video"), QStringLiteral("audio") }) {
        const QStringList offered = section(m_offer.sdp, kind);
        EXPECT_TRUE(offered.contains(QStringLiteral("a=extmap:3 ") + kTransportCcUri)) << m_offer.sdp.toStdString();
        EXPECT_TRUE(std::any_of(offered.begin(), offered.end(), [](const QString &line) {
            return line.startsWith(QLatin1String("a=rtcp-fb:")) && line.endsWith(QLatin1String(" transport-cc"));
        }));
        EXPECT_TRUE(section(m_answer.sdp, kind).contains(QStringLiteral("a=extmap:3 ") + kTransportCcUri))
            << m_answer.sdp.toStdString();
    }
    // libwebrtc cameras start their estimate where this says, not at 300 kbit/s.
    const QStringList video = section(m_offer.sdp, QStringLiteral("video"));
    EXPECT_TRUE(std::any_of(video.begin(), video.end(), [](const QString &line) {
        return line.startsWith(QLatin1String("a=fmtp:")) && line.contains(QLatin1String("x-google-start-bitrate=2500"));
    })) << m_offer.sdp.toStdString();
    ASSERT_TRUE(waitForFrames(QSize(1280, 720)));
    // Feedback goes out with every frame; a few dozen make it a stream of them.
    EXPECT_TRUE(waitForTransportFeedback(*m_camera, 30)) << m_camera->sendRateStatus().transportFeedback;
    // A clean link keeps the profile's rate.
    EXPECT_EQ(m_camera->sendRateStatus().targetKbps, 2488);
    EXPECT_EQ(m_receiver->sendRateStatus().transportFeedback, 0u) << "the receiver sends no media";
}

TEST_F(GstWebRtcServiceTest, APeerThatAnswersWithoutTransportCcStillStreams)
{
    // A camera that does not speak it leaves the extension out of its answer.
    createServices();
    waitForTask(m_camera->openCamera(true, profile("720p30"), false));
    createPeers();
    waitForTask(m_camera->addLocalTracks());
    m_offer = waitForTask(m_receiver->makeOffer());
    QString offer = m_offer.sdp;
    static const QRegularExpression extension(QStringLiteral("a=extmap:\\d+ [^\r]*transport-wide-cc[^\r]*\r\n"));
    offer.remove(extension);
    ASSERT_FALSE(offer.contains(kTransportCcUri));
    m_answer = waitForTask(m_camera->acceptOffer(offer));
    EXPECT_FALSE(m_answer.sdp.contains(kTransportCcUri)) << m_answer.sdp.toStdString();
    m_toCamera.open();
    waitForTask(m_receiver->acceptAnswer(m_answer.sdp));
    m_toReceiver.open();
    ASSERT_TRUE(waitForFrames(QSize(1280, 720), 60));
    EXPECT_EQ(m_camera->sendRateStatus().transportFeedback, 0u);
}

// Share of dark pixels along the middle row: the first test camera draws a
// small light square on black, the second colour bars.

} // namespace
