// SPDX-License-Identifier: MIT
#include "data/services/webrtc/codec_catalog.h"
#include "data/services/webrtc/transport_cc.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace {

// A video section offering `rtpmaps` (payload type → codec line) with their
// fmtp lines, in that order.
std::optional<RtpCodec> choose(const char *section)
{
    // Choosing a codec builds GStreamer caps, which need the library initialised. The check lets
    // each test call this helper, in whatever order or selection they run.
    if (!gst_is_initialized())
        gst_init(nullptr, nullptr);
    // The test sections hold only the media lines. The session lines put before them make the text
    // a complete description, with the section as media 0.
    const QByteArray sdp = QByteArray("v=0\r\no=- 1 2 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0\r\n") + section;
    GstSDPMessage *message = nullptr;
    EXPECT_EQ(gst_sdp_message_new_from_text(sdp.constData(), &message), GST_SDP_OK);
    auto codec = CodecCatalog::chooseFromOffer(gst_sdp_message_get_media(message, 0));
    // The media belongs to the message, so the message is freed only after the choice. The
    // returned codec is read after this point and must hold its own copies and its own reference
    // to the caps.
    gst_sdp_message_free(message);
    return codec;
}

// One offer and the codec expected from it. With a null name the test stops after checking that
// nothing was chosen, so the fields after it do not count.
struct ChoiceCase {
    const char *what;
    const char *section;
    const char *name; // nullptr: nothing we can send
    int payloadType;
    const char *profileLevelId;
};

class CodecChoiceTest : public ::testing::TestWithParam<ChoiceCase> { };

// The payload type tells apart entries that share a codec name. The first case offers H264 three
// times, as 104, 116 and 108; only 108 has both packetization mode 1 and the profile 42e01f, so
// the two before it must be passed over.
TEST_P(CodecChoiceTest, TakesTheFirstOfferedCodecWeCanEncodeWithItsPayloadType)
{
    const auto codec = choose(GetParam().section);
    if (!GetParam().name) {
        EXPECT_FALSE(codec);
        return;
    }
    // Stops here when nothing was chosen, since the lines below read through the optional.
    ASSERT_TRUE(codec);
    EXPECT_EQ(codec->name, QLatin1String(GetParam().name));
    EXPECT_EQ(codec->payloadType, GetParam().payloadType);
    EXPECT_EQ(codec->profileLevelId, QLatin1String(GetParam().profileLevelId));
}

// The text in front of each case becomes part of the test's name, so it must be unique and made of
// letters, digits and underscores only.
INSTANTIATE_TEST_SUITE_P(Offers, CodecChoiceTest,
    ::testing::Values(ChoiceCase { "H264ModeZeroAndHighAreSkipped",
                          "m=video 9 UDP/TLS/RTP/SAVPF 104 116 108\r\n"
                          "a=rtpmap:104 H264/90000\r\na=fmtp:104 "
                          "level-asymmetry-allowed=1;packetization-mode=0;profile-level-id=42e01f\r\n"
                          "a=rtpmap:116 H264/90000\r\na=fmtp:116 "
                          "level-asymmetry-allowed=1;packetization-mode=1;profile-level-id=640c1f\r\n"
                          "a=rtpmap:108 H264/90000\r\na=fmtp:108 "
                          "level-asymmetry-allowed=1;packetization-mode=1;profile-level-id=42e01f\r\n",
                          "H264", 108, "42e01f" },
        ChoiceCase { "RtxAndVp9Profile2AreSkipped",
            "m=video 9 UDP/TLS/RTP/SAVPF 97 100 96\r\n"
            "a=rtpmap:97 rtx/90000\r\na=fmtp:97 apt=96\r\n"
            "a=rtpmap:100 VP9/90000\r\na=fmtp:100 profile-id=2\r\n"
            "a=rtpmap:96 VP8/90000\r\n",
            "VP8", 96, "" },
        ChoiceCase { "OfferOrderWins",
            "m=video 9 UDP/TLS/RTP/SAVPF 96 102\r\n"
            "a=rtpmap:96 VP8/90000\r\n"
            "a=rtpmap:102 H264/90000\r\na=fmtp:102 packetization-mode=1;profile-level-id=42e01f\r\n",
            "VP8", 96, "" },
        ChoiceCase {
            "NothingWeCanSend", "m=video 9 UDP/TLS/RTP/SAVPF 45\r\na=rtpmap:45 AV1/90000\r\n", nullptr, 0, "" },
        ChoiceCase { "OpusForAudio",
            "m=audio 9 UDP/TLS/RTP/SAVPF 0 111\r\na=rtpmap:0 PCMU/8000\r\na=rtpmap:111 opus/48000/2\r\n", "OPUS", 111,
            "" }),
    [](const auto &info) { return std::string(info.param.what); });

// A camera answers transport-wide congestion control with the offer's own
// extension id, and leaves it out when the offer has none.
TEST(CodecChoiceTest, TransportCcIsTakenWithTheOfferedIdOnlyWhenOffered)
{
    // Two extensions are offered, and the wanted one has a direction after its id: "7/sendrecv"
    // must be read as 7.
    const auto offered = choose("m=video 9 UDP/TLS/RTP/SAVPF 96\r\n"
                                "a=extmap:2 http://www.webrtc.org/experiments/rtp-hdrext/abs-send-time\r\n"
                                "a=extmap:7/sendrecv "
                                "http://www.ietf.org/id/draft-holmer-rmcat-transport-wide-cc-extensions-01\r\n"
                                "a=rtpmap:96 VP8/90000\r\na=rtcp-fb:96 transport-cc\r\n");
    ASSERT_TRUE(offered);
    EXPECT_EQ(TransportCc::extensionIdIn(offered->caps.get()), 7);
    // The structure belongs to the caps, so it is valid only while the chosen codec is alive.
    const GstStructure *s = gst_caps_get_structure(offered->caps.get(), 0);
    EXPECT_FALSE(gst_structure_has_field(s, "extmap-2")) << "only the extension we act on is answered";

    // The same codec without any extension line: the caps must then carry no id, not a default
    // one.
    const auto plain = choose("m=video 9 UDP/TLS/RTP/SAVPF 96\r\na=rtpmap:96 VP8/90000\r\n");
    ASSERT_TRUE(plain);
    EXPECT_FALSE(TransportCc::extensionIdIn(plain->caps.get()));
}

// Looks at the caps used for receiving, where this side picks the id: each structure must carry
// the extension under id 3 and ask for the matching feedback.
TEST(CodecReceiveCapsTest, EveryOfferedCodecAsksForTransportCc)
{
    if (!gst_is_initialized())
        gst_init(nullptr, nullptr);
    for (const char *kind : { "video", "audio" }) {
        const auto caps = CodecCatalog::receiveCaps(QLatin1String(kind), { QStringLiteral("H264"), QStringLiteral("VP8") });
        // Without this check empty caps would pass, as the loop below would never run.
        ASSERT_GT(gst_caps_get_size(caps.get()), 0u) << kind;
        for (guint i = 0; i < gst_caps_get_size(caps.get()); ++i) {
            const GstStructure *s = gst_caps_get_structure(caps.get(), i);
            EXPECT_STREQ(gst_structure_get_string(s, "extmap-3"), TransportCc::kExtensionUri) << kind;
            // The getter returns false when the field is missing or not a boolean, so both its
            // result and the value it stores must be true.
            gboolean feedback = FALSE;
            EXPECT_TRUE(gst_structure_get_boolean(s, "rtcp-fb-transport-cc", &feedback) && feedback) << kind;
        }
    }
}

} // namespace
