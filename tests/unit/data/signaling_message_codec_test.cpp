// SPDX-License-Identifier: MIT
#include "data/services/signaling_message_codec.h"

#include <gtest/gtest.h>

namespace {

TEST(SignalingMessageCodecTest, DecodesObjectsAndIgnoresOtherJson)
{
    const auto message = SignalingMessageCodec::decode(R"({"type":"candidate","candidate":"c","mid":null})");
    ASSERT_TRUE(message);
    EXPECT_EQ((*message)["type"], "candidate");
    EXPECT_TRUE((*message)["mid"].is_null());
    for (const char *other : { "[1,2]", "42", "\"offer\"", "null", "true" })
        EXPECT_FALSE(SignalingMessageCodec::decode(other)) << other;
}

TEST(SignalingMessageCodecTest, MalformedOrTooDeepTextThrows)
{
    for (const char *bad : { "", "{", "{\"type\":}", "{'type':'offer'}", "{} {}" })
        EXPECT_THROW(SignalingMessageCodec::decode(bad), std::exception) << bad;
    const std::string deep = "{\"a\":" + std::string(1000, '[') + std::string(1000, ']') + "}";
    EXPECT_THROW(SignalingMessageCodec::decode(deep), std::exception);
}

TEST(SignalingMessageCodecTest, EncodesTypeFirstThenProtocolOrderThenTheRest)
{
    const nlohmann::json cases[][2] = {
        { { { "sdp", "s" }, { "type", "offer" } }, R"({"type":"offer","sdp":"s"})" },
        { { { "quality", "hd" }, { "sdp", "s" }, { "type", "answer" } },
            R"({"type":"answer","sdp":"s","quality":"hd"})" },
        { { { "lineIndex", 1 }, { "mid", "0" }, { "candidate", "c" }, { "type", "candidate" } },
            R"({"type":"candidate","candidate":"c","mid":"0","lineIndex":1})" },
        { { { "quality", "sd" }, { "type", "request_quality" } }, R"({"type":"request_quality","quality":"sd"})" },
        { { { "b", 2 }, { "a", 1 }, { "type", "unknown" } }, R"({"type":"unknown","a":1,"b":2})" },
        { { { "extra", true }, { "sdp", "s" }, { "type", "offer" } }, R"({"type":"offer","sdp":"s","extra":true})" },
    };
    for (const auto &[message, expected] : cases)
        EXPECT_EQ(SignalingMessageCodec::encode(message), expected.get<std::string>());
}

TEST(SignalingMessageCodecTest, InvalidUtf8IsReplacedNotThrown)
{
    const nlohmann::json message = { { "type", "offer" }, { "sdp", std::string("a\xff") } };
    EXPECT_EQ(SignalingMessageCodec::encode(message), "{\"type\":\"offer\",\"sdp\":\"a\xEF\xBF\xBD\"}");
}

} // namespace
