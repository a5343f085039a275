// SPDX-License-Identifier: MIT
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

namespace {

constexpr int kFrameTimeoutMs = 20000;

const CameraQualityProfile &profile(const char *id)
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
