// SPDX-License-Identifier: MIT
// The send gate on a real encoder and payloader: nothing encoded before the
// link is up leaves, the caps still do, and the stream that then leaves
// starts at a key frame the gate asked for.
#include "data/platform/gst/gst_ptr.h"
#include "data/services/webrtc/send_gate.h"
#include "support/glib_log_guard.h"
#include "support/qt_printers.h"

#include <gst/gst.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace {

constexpr auto kWait = std::chrono::seconds(20);

// videotestsrc → x264enc → rtph264pay → fakesink standing in for the engine's
// sink pad. The encoder makes no key frame of its own after the first (its
// gap is longer than any test), so a later one can only be the gate's.
class GatedBranch {
public:
    GatedBranch()
    {
        GError *error = nullptr;
        m_pipeline = sinkObject(
            gst_parse_launch("videotestsrc is-live=true ! video/x-raw,width=320,height=240,framerate=30/1 "
                             "! x264enc name=encoder tune=zerolatency speed-preset=ultrafast key-int-max=100000 "
                             "! rtph264pay config-interval=-1 ! fakesink name=engine sync=false signal-handoffs=true",
                &error));
        g_clear_error(&error);
        auto encoder = adoptObject(gst_bin_get_by_name(GST_BIN(m_pipeline.get()), "encoder"));
        auto engine = adoptObject(gst_bin_get_by_name(GST_BIN(m_pipeline.get()), "engine"));
        m_encoderSource = GstPadPtr::adopt(gst_element_get_static_pad(encoder.get(), "src"));
        m_engineSink = GstPadPtr::adopt(gst_element_get_static_pad(engine.get(), "sink"));
        gate = std::make_shared<SendGate>(true, m_encoderSource.get());
        SendGate::install(gate, m_engineSink.get());
        gst_pad_add_probe(m_encoderSource.get(), GST_PAD_PROBE_TYPE_BUFFER, countFrame, this, nullptr);
        m_handoffs
            = GSignalConnection(engine.get(), g_signal_connect(engine.get(), "handoff", G_CALLBACK(onHandoff), this));
    }

    ~GatedBranch()
    {
        gst_element_set_state(m_pipeline.get(), GST_STATE_NULL);
        gate->release();
    }

    void play() { gst_element_set_state(m_pipeline.get(), GST_STATE_PLAYING); }

    struct Counts {
        int encodedFrames = 0;
        int packets = 0;
        int deltaPackets = 0;
        bool firstPacketStartsKeyFrame = false;
        int framesBeforeFirstPacket = 0;
    };

    // The counts once `done` holds for them; false if it never did.
    bool waitUntil(const std::function<bool(const Counts &)> &done, Counts *seen = nullptr)
    {
        std::unique_lock lock(m_mutex);
        const bool reached = m_changed.wait_for(lock, kWait, [&] { return done(m_counts); });
        if (seen)
            *seen = m_counts;
        return reached;
    }

    bool engineHasCaps() const
    {
        auto caps = GstCapsPtr::adopt(gst_pad_get_current_caps(m_engineSink.get()));
        return caps != nullptr;
    }

    std::shared_ptr<SendGate> gate;

private:
    static GstPadProbeReturn countFrame(GstPad *, GstPadProbeInfo *, gpointer data)
    {
        auto *self = static_cast<GatedBranch *>(data);
        std::lock_guard lock(self->m_mutex);
        ++self->m_counts.encodedFrames;
        self->m_changed.notify_all();
        return GST_PAD_PROBE_OK;
    }

    static void onHandoff(GstElement *, GstBuffer *packet, GstPad *, gpointer data)
    {
        auto *self = static_cast<GatedBranch *>(data);
        std::lock_guard lock(self->m_mutex);
        Counts &counts = self->m_counts;
        const bool delta = GST_BUFFER_FLAG_IS_SET(packet, GST_BUFFER_FLAG_DELTA_UNIT);
        if (counts.packets++ == 0) {
            counts.firstPacketStartsKeyFrame = !delta;
            counts.framesBeforeFirstPacket = counts.encodedFrames;
        }
        if (delta)
            ++counts.deltaPackets;
        self->m_changed.notify_all();
    }

    GstElementPtr m_pipeline;
    GstPadPtr m_encoderSource;
    GstPadPtr m_engineSink;
    GSignalConnection m_handoffs;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    Counts m_counts;
};

class SendGateTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!gst_is_initialized())
            gst_init(nullptr, nullptr);
    }
    void SetUp() override
    {
        if (!adoptObject(gst_element_factory_find("x264enc")))
            GTEST_SKIP() << "x264enc is not installed";
    }
    GLibLogGuard logs;
};

TEST_F(SendGateTest, HoldsEverythingBeforeTheLinkThenStartsAtTheKeyFrameItAskedFor)
{
    GatedBranch branch;
    branch.play();
    GatedBranch::Counts seen;
    ASSERT_TRUE(branch.waitUntil([](const auto &c) { return c.encodedFrames >= 10; }, &seen));
    // Ten frames encoded, the first a key frame: none reached the engine, but
    // the payloader's caps (which the answer is written from) did.
    EXPECT_EQ(seen.packets, 0);
    EXPECT_TRUE(branch.engineHasCaps());

    branch.gate->openLink();
    ASSERT_TRUE(branch.waitUntil([](const auto &c) { return c.packets > 0; }, &seen))
        << "no key frame after the link came up";
    EXPECT_TRUE(seen.firstPacketStartsKeyFrame);
    ASSERT_TRUE(branch.waitUntil([](const auto &c) { return c.deltaPackets > 0; }))
        << "the frames after the key frame did not follow it";
    EXPECT_TRUE(logs.messages().isEmpty()) << logs.messages().join(QLatin1Char('\n')).toStdString();
}

TEST_F(SendGateTest, ABranchStartedOnALiveLinkSendsItsFirstFrame)
{
    // A renegotiation on a connected peer builds the branch after the link.
    GatedBranch branch;
    branch.gate->openLink();
    branch.play();
    GatedBranch::Counts seen;
    ASSERT_TRUE(branch.waitUntil([](const auto &c) { return c.packets > 0; }, &seen));
    EXPECT_EQ(seen.framesBeforeFirstPacket, 1);
    EXPECT_TRUE(seen.firstPacketStartsKeyFrame);
    EXPECT_TRUE(logs.messages().isEmpty()) << logs.messages().join(QLatin1Char('\n')).toStdString();
}

} // namespace
