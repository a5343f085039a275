// SPDX-License-Identifier: MIT
#include "data/services/signaling/signaling_message_codec.h"
#include "domain/errors/format_error.h"

#include <gtest/gtest.h>

namespace {

// Checks SignalingMessageCodec in both directions with tables of JSON text and messages. Decoding
// has four outcomes: a typed message, a MalformedMessage carrying the text to report, an empty
// optional for valid JSON that is to be ignored, and a FormatError for text that cannot be parsed.
// Encoding is compared character by character, and a last test sends one message through both.
struct DecodeCase {
    const char *frame;
    // Empty means the frame is ignored; a fault that must be reported is a MalformedMessage, which
    // is a value like the others.
    std::optional<SignalingMessage> expected;
};

TEST(SignalingMessageCodecTest, DecodesEachTypeAndReportsOrIgnoresBrokenMembers)
{
    const QString none;
    const std::vector<DecodeCase> cases = {
        { R"({"type":"offer","sdp":"s","extra":1})", OfferMessage { QStringLiteral("s") } },
        { R"({"sdp":"s","type":"answer","quality":"720p30"})",
            AnswerMessage { QStringLiteral("s"), QStringLiteral("720p30") } },
        { R"({"type":"answer","sdp":"s","quality":5})", AnswerMessage { QStringLiteral("s"), std::nullopt } },
        { R"({"type":"candidate","candidate":"c","mid":"0","lineIndex":1})",
            CandidateMessage { QStringLiteral("c"), QStringLiteral("0"), 1 } },
        { R"({"type":"candidate","candidate":"c","mid":null})",
            CandidateMessage { QStringLiteral("c"), std::nullopt, std::nullopt } },
        { R"({"type":"quality","quality":"1080p30"})", QualityMessage { QStringLiteral("1080p30") } },
        { R"({"type":"request_quality","quality":"720p60"})", RequestQualityMessage { QStringLiteral("720p60") } },
        { R"({"type":"orientation","orientation":"landscape"})", OrientationMessage { QStringLiteral("landscape") } },
        // Broken members the session must report.
        { R"({"type":"offer","sdp":5})", MalformedMessage { QStringLiteral("Invalid offer.") } },
        { R"({"type":"answer"})", MalformedMessage { QStringLiteral("Invalid answer.") } },
        { R"({"type":"candidate","candidate":"c","lineIndex":"0"})",
            MalformedMessage { QStringLiteral("Invalid candidate line index.") } },
        { R"({"type":"candidate","candidate":"c","lineIndex":1.5})",
            MalformedMessage { QStringLiteral("Invalid candidate line index.") } },
        { R"({"type":"candidate","candidate":"c","lineIndex":4294967296})",
            MalformedMessage { QStringLiteral("Invalid candidate line index.") } },
        { R"({"type":"candidate","candidate":"c","mid":0})",
            MalformedMessage { QStringLiteral("Invalid candidate media id.") } },
        // What the protocol ignores, and what is no message at all.
        { R"({"type":"candidate","candidate":7,"mid":0})", std::nullopt },
        { R"({"type":"quality","quality":720})", std::nullopt },
        { R"({"type":"request_quality"})", std::nullopt },
        { R"({"type":"orientation","orientation":null})", std::nullopt },
        { R"({"type":"hello"})", std::nullopt },
        { R"({"type":1,"sdp":"s"})", std::nullopt },
        { "[1,2]", std::nullopt },
        { "42", std::nullopt },
        { "\"offer\"", std::nullopt },
        { "null", std::nullopt },
    };
    for (const DecodeCase &test : cases) {
        SCOPED_TRACE(test.frame);
        // Compares the whole optional, so both the kind of message and its members must match.
        EXPECT_EQ(SignalingMessageCodec::decode(test.frame), test.expected);
    }
}

TEST(SignalingMessageCodecTest, TextThatIsNotJsonOrNestsTooDeepThrows)
{
    // The last text holds two complete objects: anything after the first value makes the frame
    // invalid.
    for (const char *bad : { "", "{", "{\"type\":}", "{'type':'offer'}", "{} {}" })
        EXPECT_THROW(SignalingMessageCodec::decode(bad), FormatError) << bad;
    // The brackets are balanced, so this is well-formed JSON and only its depth, 1000 arrays
    // inside an object, can be the reason for the throw.
    const std::string deep = "{\"a\":" + std::string(1000, '[') + std::string(1000, ']') + "}";
    EXPECT_THROW(SignalingMessageCodec::decode(deep), FormatError);
}

TEST(SignalingMessageCodecTest, EncodesTypeFirstThenProtocolOrder)
{
    // Absent values are written in two ways: an answer without a quality leaves the member out,
    // while a candidate writes null for a missing mid or lineIndex. Decoding takes members in any
    // order, but here the order is fixed by comparing text.
    const std::vector<std::pair<SignalingMessage, std::string>> cases = {
        { OfferMessage { QStringLiteral("s") }, R"({"type":"offer","sdp":"s"})" },
        { AnswerMessage { QStringLiteral("s"), QStringLiteral("hd") },
            R"({"type":"answer","sdp":"s","quality":"hd"})" },
        { AnswerMessage { QStringLiteral("s"), std::nullopt }, R"({"type":"answer","sdp":"s"})" },
        { CandidateMessage { QStringLiteral("c"), QStringLiteral("0"), 1 },
            R"({"type":"candidate","candidate":"c","mid":"0","lineIndex":1})" },
        { CandidateMessage { QStringLiteral("c"), std::nullopt, std::nullopt },
            R"({"type":"candidate","candidate":"c","mid":null,"lineIndex":null})" },
        { QualityMessage { QStringLiteral("sd") }, R"({"type":"quality","quality":"sd"})" },
        { RequestQualityMessage { QStringLiteral("sd") }, R"({"type":"request_quality","quality":"sd"})" },
        { OrientationMessage { QStringLiteral("portrait") }, R"({"type":"orientation","orientation":"portrait"})" },
        { MalformedMessage { QStringLiteral("Invalid offer.") }, "" },
    };
    // A MalformedMessage has no form on the wire and encodes to an empty string, which decode
    // would reject with a FormatError.
    for (const auto &[message, expected] : cases)
        EXPECT_EQ(SignalingMessageCodec::encode(message), expected);
}

TEST(SignalingMessageCodecTest, TextSurvivesTheRoundTrip)
{
    // Characters JSON must escape, and text beyond ASCII.
    const SignalingMessage offer = OfferMessage { QStringLiteral("v=0\r\n\"a\\b\" ünï €") };
    // An ignored or malformed result would compare unequal, so this also proves that the encoded
    // text is accepted as an offer.
    EXPECT_EQ(SignalingMessageCodec::decode(SignalingMessageCodec::encode(offer)), offer);
}

} // namespace
