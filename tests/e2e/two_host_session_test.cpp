// SPDX-License-Identifier: MIT
// Two hosts on one machine: `kestrova receive` in one network namespace,
// `kestrova send` in another, joined by a veth pair, with real signalling,
// real WebRTC and the synthetic test camera. Everything is read from the
// JSON lines the two processes print.
#include "kestrova_process.h"
#include "support/network_namespace.h"

#include <QRegularExpression>
#include <QThread>

#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

constexpr int kStartMs = 15000;
constexpr int kFramesMs = 20000;
// Rates that count as 30 and as 60 fps, with room for a loaded two-core machine.
constexpr double kThirtyLow = 25.0;
constexpr double kThirtyHigh = 35.0;
constexpr double kSixtyLow = 45.0;
constexpr double kSixtyHigh = 70.0;

const QString receiverAddress = QStringLiteral("192.168.77.1");

using Event = KestrovaProcess::Event;

bool isFailed(const Event &event)
{
    return event.value("event", std::string()) == "status" && event.value("phase", std::string()) == "failed";
}

bool isVideo(const Event &event)
{
    return event.value("event", std::string()) == "video";
}

std::string text(const Event &event, const char *key)
{
    const auto found = event.find(key);
    return found != event.end() && found->is_string() ? found->get<std::string>() : std::string();
}

class TwoHostSessionTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (const std::optional<QString> reason = NetworkNamespacePair::unavailableReason())
            GTEST_SKIP() << reason->toStdString();
        m_hosts = std::make_unique<NetworkNamespacePair>(
            NetworkNamespacePair::Side { QStringLiteral("wlan0"), receiverAddress + QStringLiteral("/24") },
            NetworkNamespacePair::Side { QStringLiteral("eth0"), QStringLiteral("192.168.77.2/24") });
    }

    void TearDown() override
    {
        if (HasFailure()) {
            for (const auto *process : { m_receiver.get(), m_camera.get(), m_secondCamera.get() }) {
                if (process)
                    std::fprintf(stderr, "--- %s\n", qPrintable(process->errors()));
            }
        }
        m_secondCamera.reset();
        m_camera.reset();
        m_receiver.reset();
        m_hosts.reset();
    }

    // The receiver, up to its pairing link.
    std::string startReceiver(const QStringList &extraArguments = {})
    {
        m_receiver = std::make_unique<KestrovaProcess>(
            QStringLiteral(KESTROVA_PROGRAM), m_hosts->firstName(), QStringLiteral("1280x720@30"));
        m_receiver->start(QStringList { QStringLiteral("receive"), QStringLiteral("--json") } + extraArguments);
        EXPECT_EQ(text(m_receiver->waitForStatus(QStringLiteral("Scan the code with your phone"), kStartMs), "message"),
            "Scan the code with your phone")
            << m_receiver->errors().toStdString();
        return nextLink();
    }

    // The next pairing link the receiver prints; its whole event stays in
    // m_lastPairing.
    std::string nextLink()
    {
        m_lastPairing = m_receiver->waitFor([](const Event &e) { return text(e, "event") == "pairing"; }, kStartMs);
        return text(m_lastPairing, "link");
    }

    static std::string tokenOf(const std::string &link)
    {
        const std::size_t at = link.find("token=") + 6;
        return link.substr(at, link.find('&', at) - at);
    }

    std::unique_ptr<KestrovaProcess> makeCamera(const QString &testCamera)
    {
        auto camera
            = std::make_unique<KestrovaProcess>(QStringLiteral(KESTROVA_PROGRAM), m_hosts->secondName(), testCamera);
        QString output;
        EXPECT_EQ(camera->runToEnd({ "settings", "set", "sendVideoEnabled", "true" }, &output), 0)
            << output.toStdString();
        return camera;
    }

    // The camera dies without a word: the receiver must say so and offer the
    // next link, which is returned (empty when none came).
    std::string killCameraForNextLink()
    {
        m_camera->kill();
        m_camera->waitForExit(5000);
        EXPECT_EQ(text(m_receiver->waitForStatus(QStringLiteral("Phone disconnected. Ready to pair again."), kStartMs),
                      "message"),
            "Phone disconnected. Ready to pair again.");
        const std::string link = nextLink();
        EXPECT_FALSE(link.empty()) << m_receiver->errors().toStdString();
        return link;
    }

    // A 720p30 camera on `link`, until the receiver shows its video; false
    // when the receiver never said it was live.
    bool startLiveCamera(const std::string &link)
    {
        m_camera = makeCamera(QStringLiteral("1280x720@30"));
        m_camera->start({ "send", QString::fromStdString(link), "--json" });
        const std::string live = text(m_receiver->waitForStatus(QStringLiteral("Camera is live"), kStartMs), "message");
        EXPECT_EQ(live, "Camera is live");
        if (live != "Camera is live")
            return false;
        videoAt(*m_receiver, 1280, 720, kThirtyLow, kThirtyHigh);
        return true;
    }

    // Frames of this size at a rate in [minFps, maxFps] in two reports in a
    // row (a loaded machine may stall and then catch up first); returns the
    // second of them.
    Event videoAt(KestrovaProcess &process, int width, int height, double minFps, double maxFps)
    {
        int matching = 0;
        const Event last = process.waitFor(
            [&](const Event &e) {
                if (!isVideo(e))
                    return false;
                const double fps = e.value("fps", 0.0);
                const bool fits
                    = e.value("width", 0) == width && e.value("height", 0) == height && fps >= minFps && fps <= maxFps;
                matching = fits ? matching + 1 : 0;
                return matching >= 2;
            },
            kFramesMs);
        EXPECT_TRUE(isVideo(last)) << "no " << width << "x" << height << " video at " << minFps << " to " << maxFps
                                   << " fps";
        return last;
    }

    // Prints what a reader of the test log wants to know: how long the first
    // frame took and how the video runs.
    void printFigures(const char *what, const Event &video)
    {
        const std::vector<Event> &events = m_receiver->events();
        const auto admitted = std::find_if(events.begin(), events.end(),
            [](const Event &e) { return text(e, "message") == "Phone found. Negotiating video…"; });
        const auto firstVideo = std::find_if(events.begin(), events.end(), isVideo);
        if (admitted == events.end() || firstVideo == events.end())
            return;
        // The first video event comes up to a second after the first frame;
        // its count says how far back that frame was.
        const double firstFps = std::max(1.0, firstVideo->value("fps", 30.0));
        const qint64 firstFrameMs = m_receiver->arrivalMs(std::size_t(firstVideo - events.begin()))
            - qint64(double(firstVideo->value("frames", 0)) * 1000.0 / firstFps);
        const qint64 admittedMs = m_receiver->arrivalMs(std::size_t(admitted - events.begin()));
        std::string latency = "n/a";
        if (video.contains("latencyMs") && video["latencyMs"].is_object())
            latency = "p50 " + std::to_string(video["latencyMs"].value("p50", 0.0)) + " ms, p95 "
                + std::to_string(video["latencyMs"].value("p95", 0.0)) + " ms";
        std::printf("[figures] %s: admission to first frame ~%lld ms; %dx%d at %.1f fps; latency %s\n", what,
            static_cast<long long>(firstFrameMs - admittedMs), video.value("width", 0), video.value("height", 0),
            video.value("fps", 0.0), latency.c_str());
    }

    std::unique_ptr<NetworkNamespacePair> m_hosts;
    std::unique_ptr<KestrovaProcess> m_receiver;
    std::unique_ptr<KestrovaProcess> m_camera;
    std::unique_ptr<KestrovaProcess> m_secondCamera;
    Event m_lastPairing;
};

TEST_F(TwoHostSessionTest, A720p30SessionGoesLiveAndMovesTo720p60OnRequest)
{
    const std::string link = startReceiver({ "--interface", "wlan0", "--quality", "720p30" });
    ASSERT_FALSE(link.empty());
    EXPECT_NE(link.find("host=" + receiverAddress.toStdString()), std::string::npos) << link;
    EXPECT_NE(link.find("quality=720p30"), std::string::npos) << link;

    m_camera = makeCamera(QStringLiteral("1280x720@30,1280x720@60,1920x1080@30"));
    m_camera->start({ "send", QString::fromStdString(link), "--json" });
    EXPECT_EQ(
        text(m_camera->waitForStatus(QStringLiteral("Live to receiver"), kStartMs), "message"), "Live to receiver");
    EXPECT_EQ(text(m_receiver->waitForStatus(QStringLiteral("Camera is live"), kStartMs), "message"), "Camera is live");
    const QStringList receiverStatuses = m_receiver->statusMessages();
    const QStringList expectedReceiver { QStringLiteral("Ready"), QStringLiteral("Opening a local link…"),
        QStringLiteral("Scan the code with your phone"), QStringLiteral("Phone found. Negotiating video…"),
        QStringLiteral("Camera is live") };
    for (const QString &message : expectedReceiver)
        EXPECT_TRUE(receiverStatuses.contains(message)) << message.toStdString();
    const QStringList cameraStatuses = m_camera->statusMessages();
    EXPECT_LT(cameraStatuses.indexOf(QStringLiteral("Starting the camera…")),
        cameraStatuses.indexOf(QStringLiteral("Connecting securely…")));
    EXPECT_LT(cameraStatuses.indexOf(QStringLiteral("Connecting securely…")),
        cameraStatuses.indexOf(QStringLiteral("Live to receiver")));
    EXPECT_GE(cameraStatuses.indexOf(QStringLiteral("Starting the camera…")), 0);

    const Event at30 = videoAt(*m_receiver, 1280, 720, kThirtyLow, kThirtyHigh);
    EXPECT_EQ(text(at30, "quality"), "720p30");
    EXPECT_TRUE(at30["latencyMs"].is_object()) << at30.dump();
    printFigures("720p30", at30);
    // The camera reports what it sends.
    const Event sent = m_camera->waitFor(isVideo, kFramesMs);
    EXPECT_EQ(sent.value("width", 0), 1280);
    EXPECT_EQ(text(sent, "quality"), "720p30");

    // The receiver asks for 60 fps: the camera reopens and renegotiates.
    m_receiver->write(QStringLiteral("quality 720p60"));
    const Event at60 = videoAt(*m_receiver, 1280, 720, kSixtyLow, kSixtyHigh);
    ASSERT_TRUE(isVideo(at60)) << "no 60 fps video after the quality request";
    EXPECT_EQ(at60.value("height", 0), 720);
    EXPECT_EQ(text(at60, "quality"), "720p60");
    printFigures("720p60 after the request", at60);
    const Event cameraAt60
        = m_camera->waitFor([](const Event &e) { return text(e, "quality") == "720p60"; }, kFramesMs);
    EXPECT_TRUE(isVideo(cameraAt60));
}

TEST_F(TwoHostSessionTest, TheReceiverZoomsAndLightsTheDesktopCameraWhileItStreams)
{
    const std::string link = startReceiver({ "--quality", "720p30" });
    ASSERT_FALSE(link.empty());
    ASSERT_TRUE(startLiveCamera(link));
    // The synthetic camera offers a zoom and a torch, which its frames show.
    // Announced as the link went live: it may already be behind the video
    // reports the start waited through.
    const auto isListing = [](const Event &e) { return text(e, "event") == "camera_controls" && !e["controls"].empty(); };
    const std::vector<Event> &seen = m_receiver->events();
    const auto early = std::find_if(seen.begin(), seen.end(), isListing);
    const Event listed = early != seen.end() ? *early : m_receiver->waitFor(isListing, kStartMs);
    ASSERT_EQ(text(listed, "event"), "camera_controls") << m_receiver->errors().toStdString();
    EXPECT_EQ(text(listed["controls"][0], "name"), "zoom") << listed.dump();

    const auto answerTo = [&](const QString &command, const char *name) {
        m_receiver->write(command);
        return m_receiver->waitFor(
            [&](const Event &e) { return text(e, "event") == "camera_control" && text(e, "name") == name; },
            kStartMs);
    };
    const Event zoomed = answerTo(QStringLiteral("zoom 2"), "zoom");
    EXPECT_EQ(zoomed.value("value", 0.0), 2.0) << zoomed.dump();
    EXPECT_TRUE(zoomed["refused"].is_null()) << zoomed.dump();
    const Event lit = answerTo(QStringLiteral("torch on"), "torch");
    EXPECT_EQ(lit.value("value", false), true) << lit.dump();
    // Beyond the range it is clamped on the way; a control it lacks is
    // refused with a reason before anything is sent.
    EXPECT_EQ(answerTo(QStringLiteral("zoom 40"), "zoom").value("value", 0.0), 4.0);
    const Event refused = answerTo(QStringLiteral("focus auto"), "focus");
    EXPECT_EQ(text(refused, "refused"), "This camera has no focus control.") << refused.dump();
    // The point (a tap on the receiver's picture): listed, and applied
    // where it was asked, brought into the picture; the camera marks it.
    const bool listsPoint = std::any_of(listed["controls"].begin(), listed["controls"].end(),
        [](const Event &c) { return text(c, "name") == "point" && text(c, "kind") == "point"; });
    EXPECT_TRUE(listsPoint) << listed.dump();
    const Event pointed = answerTo(QStringLiteral("point 0.25 0.75"), "point");
    EXPECT_EQ(pointed.value("x", -1.0), 0.25) << pointed.dump();
    EXPECT_EQ(pointed.value("y", -1.0), 0.75) << pointed.dump();
    EXPECT_TRUE(pointed["refused"].is_null()) << pointed.dump();
    const Event edge = answerTo(QStringLiteral("point 2 -1"), "point");
    EXPECT_EQ(edge.value("x", -1.0), 1.0) << edge.dump();
    EXPECT_EQ(edge.value("y", -1.0), 0.0) << edge.dump();
    // The stream goes on at its rate through all of it.
    videoAt(*m_receiver, 1280, 720, kThirtyLow, kThirtyHigh);
}

TEST_F(TwoHostSessionTest, A1080p30SessionAndACameraThatLeavesBringsANewLink)
{
    const std::string link = startReceiver({ "--quality", "1080p30" });
    ASSERT_FALSE(link.empty());
    m_camera = makeCamera(QStringLiteral("1280x720@30,1920x1080@30"));
    m_camera->start({ "send", QString::fromStdString(link), "--json" });
    EXPECT_EQ(text(m_receiver->waitForStatus(QStringLiteral("Camera is live"), kStartMs), "message"), "Camera is live");
    const Event video = videoAt(*m_receiver, 1920, 1080, kThirtyLow, kThirtyHigh);
    EXPECT_EQ(text(video, "quality"), "1080p30");
    printFigures("1080p30", video);

    // The camera dies without a word; the receiver pairs again.
    const std::string second = killCameraForNextLink();
    ASSERT_FALSE(second.empty());
    EXPECT_NE(second, link);
    EXPECT_NE(second.find("quality=1080p30"), std::string::npos) << second;

    // The old token is spent: its link admits nobody.
    m_secondCamera = makeCamera(QStringLiteral("1920x1080@30"));
    m_secondCamera->start({ "send", QString::fromStdString(link), "--json" });
    const Event refused = m_secondCamera->waitForStatus(QStringLiteral("Could not connect to the receiver."), kStartMs);
    EXPECT_EQ(text(refused, "phase"), "failed");
    EXPECT_NE(text(refused, "error").find(receiverAddress.toStdString() + ":8090"), std::string::npos)
        << refused.dump();
    EXPECT_EQ(m_secondCamera->waitForExit(10000), 1);
    // Neither the status nor the logs give a token away.
    for (const std::string &shown : { link, second }) {
        const std::string token = tokenOf(shown);
        ASSERT_EQ(token.size(), 24u);
        EXPECT_EQ(refused.dump().find(token), std::string::npos) << refused.dump();
        EXPECT_FALSE(m_secondCamera->errors().contains(QString::fromStdString(token)));
        EXPECT_FALSE(m_receiver->errors().contains(QString::fromStdString(token)));
    }

    // The new link admits a camera, given as the camera page's address: the
    // one code the receiver shows first serves a Kestrova camera too.
    const std::string secondPage = text(m_lastPairing, "browserLink");
    ASSERT_EQ(secondPage.rfind("https://" + receiverAddress.toStdString() + ":", 0), 0u) << secondPage;
    EXPECT_EQ(tokenOf(secondPage), tokenOf(second));
    m_camera = makeCamera(QStringLiteral("1920x1080@30"));
    m_camera->start({ "send", QString::fromStdString(secondPage), "--json" });
    EXPECT_EQ(
        text(m_camera->waitForStatus(QStringLiteral("Live to receiver"), kStartMs), "message"), "Live to receiver");
    EXPECT_EQ(text(m_receiver->waitForStatus(QStringLiteral("Camera is live"), kStartMs), "message"), "Camera is live");

    // "pair" makes another link on demand; the live camera's session ends.
    m_receiver->write(QStringLiteral("pair"));
    const std::string third = nextLink();
    ASSERT_FALSE(third.empty());
    EXPECT_NE(third, second);
    EXPECT_TRUE(isFailed(m_camera->waitFor(isFailed, kStartMs)));
    m_receiver->write(QStringLiteral("quit"));
    EXPECT_EQ(m_receiver->waitForExit(10000), 0);
}

// Faults mid-stream: the camera frozen for a few seconds, then the camera's
// link down for a few seconds. Each time the receiver says the picture is
// waiting while the session goes on, and the picture comes back by itself;
// afterwards the camera dies and a new pairing works at once.
TEST_F(TwoHostSessionTest, AFrozenCameraAndADroppedLinkStallThePictureUntilItComesBack)
{
    const std::string link = startReceiver();
    ASSERT_FALSE(link.empty());
    ASSERT_TRUE(startLiveCamera(link));

    const auto isPicture = [](const char *state) {
        return [state](const Event &e) { return text(e, "event") == "picture" && text(e, "state") == state; };
    };
    const auto fault = [&](const char *what, const std::function<void()> &begin, const std::function<void()> &end) {
        SCOPED_TRACE(what);
        const std::size_t from = m_receiver->events().size();
        begin();
        const Event stalled = m_receiver->waitFor(isPicture("stalled"), 5000);
        EXPECT_EQ(text(stalled, "message"), "Waiting for video…") << stalled.dump();
        QThread::msleep(3000);
        end();
        EXPECT_EQ(text(m_receiver->waitFor(isPicture("live"), kFramesMs), "state"), "live");
        // The link may have been reported interrupted meanwhile; it must
        // end live with the picture running at its rate. Its size may be a
        // step lower for a while: the camera's rate control took the outage
        // for congestion, and climbs back at its own pace.
        int steady = 0;
        const Event running = m_receiver->waitFor(
            [&](const Event &e) {
                const double fps = e.value("fps", 0.0);
                steady = isVideo(e) && fps >= kThirtyLow && fps <= kThirtyHigh ? steady + 1 : 0;
                return steady >= 2;
            },
            kFramesMs);
        EXPECT_TRUE(isVideo(running)) << "no video at 30 fps after the fault";
        const QStringList statuses = m_receiver->statusMessages();
        EXPECT_EQ(statuses.last(), QStringLiteral("Camera is live")) << statuses.join(" / ").toStdString();
        int longest = 0;
        for (std::size_t i = from; i < m_receiver->events().size(); ++i)
            longest = std::max(longest, m_receiver->events()[i].value("longestFreezeMs", 0));
        std::printf("[figures] %s: longest freeze %d ms; then %dx%d; the link was %sreported interrupted\n", what,
            longest, running.value("width", 0), running.value("height", 0),
            statuses.contains(QStringLiteral("The video link was interrupted.")) ? "" : "not ");
    };
    fault(
        "camera frozen 3 s", [&] { m_camera->pause(); }, [&] { m_camera->resume(); });
    fault(
        "link down 3 s", [&] { ASSERT_TRUE(m_hosts->setLinkUp(m_hosts->secondName(), false)); },
        [&] { ASSERT_TRUE(m_hosts->setLinkUp(m_hosts->secondName(), true)); });
    EXPECT_EQ(m_camera->statusMessages().last(), QStringLiteral("Live to receiver"));

    // The camera dies; a new camera pairs with the next link at once.
    const std::string second = killCameraForNextLink();
    ASSERT_FALSE(second.empty());
    startLiveCamera(second);
}

TEST_F(TwoHostSessionTest, ACameraWithout1080p60Streams720p60UntilTheReceiverStops)
{
    const std::string link = startReceiver({ "--quality", "1080p60" });
    ASSERT_FALSE(link.empty());
    m_camera = makeCamera(QStringLiteral("1280x720@30,1280x720@60"));
    m_camera->start({ "send", QString::fromStdString(link), "--json" });
    EXPECT_EQ(
        text(m_camera->waitForStatus(QStringLiteral("Live to receiver"), kStartMs), "message"), "Live to receiver");
    const Event sent = m_camera->waitFor(isVideo, kFramesMs);
    EXPECT_EQ(text(sent, "quality"), "720p60");
    const Event video = videoAt(*m_receiver, 1280, 720, kSixtyLow, kSixtyHigh);
    EXPECT_EQ(text(video, "quality"), "720p60");

    // The receiver goes away while live.
    m_receiver->write(QStringLiteral("quit"));
    EXPECT_EQ(m_receiver->waitForExit(10000), 0);
    const Event ended = m_camera->waitFor(
        [](const Event &e) {
            const std::string message = text(e, "message");
            return message == "Receiver disconnected." || message == "The video link was interrupted.";
        },
        kStartMs);
    EXPECT_EQ(text(ended, "phase"), "failed") << ended.dump();

    // SIGTERM ends the camera cleanly.
    m_camera->terminate();
    EXPECT_EQ(m_camera->waitForExit(10000), 0);
}

} // namespace

// Paired once with the code, a desktop camera comes back to the same
// receiver with its key and no code; forgotten, it is cut off mid-session
// and refused from then on.
TEST_F(TwoHostSessionTest, ACameraPairedOnceComesBackWithoutACodeUntilItIsForgotten)
{
    const std::string link = startReceiver({ "--quality", "720p30" });
    ASSERT_FALSE(link.empty());
    ASSERT_TRUE(startLiveCamera(link));
    // Offered once live: the live status, and the video after it, may come first.
    const auto rememberedCamera = [this] {
        std::string id;
        for (const Event &e : m_receiver->events()) {
            if (e.value("event", "") == "remembered_camera")
                id = text(e, "camera");
        }
        return id;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return !rememberedCamera().empty(); }, kStartMs));
    const std::string camera = rememberedCamera();
    ASSERT_EQ(camera.size(), 22u);
    // The camera keeps the receiver before it is told to go.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return m_camera->errors().contains(QStringLiteral("the receiver remembers this camera")); }, kStartMs));
    m_camera->write(QStringLiteral("quit"));
    EXPECT_EQ(m_camera->waitForExit(10000), 0);
    ASSERT_FALSE(nextLink().empty());

    m_camera->start({ "send", "--remembered", "--json" });
    EXPECT_EQ(text(m_receiver->waitForStatus(QStringLiteral("Camera is live"), kStartMs), "message"), "Camera is live");
    videoAt(*m_receiver, 1280, 720, kThirtyLow, kThirtyHigh);
    const auto comebacks = std::count_if(m_receiver->events().begin(), m_receiver->events().end(),
        [&](const Event &e) { return e.value("event", "") == "remembered_camera" && text(e, "camera") == camera; });
    EXPECT_EQ(comebacks, 2);
    // Nothing of the camera's key on either side's output.
    EXPECT_FALSE(m_camera->errors().contains(QStringLiteral("PRIVATE KEY")));

    // Forgotten from another process while live: the session ends.
    QString output;
    EXPECT_EQ(m_receiver->runToEnd({ "settings", "forget", QString::fromStdString(camera) }, &output), 0)
        << output.toStdString();
    EXPECT_TRUE(isFailed(m_camera->waitFor(isFailed, kStartMs)));
    ASSERT_FALSE(nextLink().empty());
    m_camera->write(QStringLiteral("quit"));
    m_camera->waitForExit(10000);

    m_camera->start({ "send", "--remembered", "--json" });
    EXPECT_EQ(m_camera->waitForExit(kStartMs), 1);
    EXPECT_TRUE(m_camera->errors().contains(QStringLiteral("no longer remembers this camera")))
        << m_camera->errors().toStdString();
    m_receiver->write(QStringLiteral("quit"));
    EXPECT_EQ(m_receiver->waitForExit(10000), 0);
}
