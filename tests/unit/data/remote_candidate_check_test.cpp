// SPDX-License-Identifier: MIT
#include "data/services/webrtc/remote_candidate_check.h"

#include "data/services/webrtc/engine_description.h"
#include "domain/errors/engine_error.h"
#include "support/qt_printers.h"

#include <QFile>

#include <gtest/gtest.h>

#include <vector>

namespace {

struct LineCase {
    const char *text;
    bool candidate; // false: refused as not an ICE candidate
};

TEST(RemoteCandidateCheckTest, OnlyICECandidateLinesAreHandedOn)
{
    const std::vector<LineCase> cases {
        // What Chromium and webrtcbin trickle.
        { "candidate:2650005788 1 udp 2122260223 10.77.0.1 59327 typ host generation 0 network-id 1", true },
        { "candidate:3812361092 1 tcp 1518280447 10.77.0.1 9 typ host tcptype active generation 0 network-id 1", true },
        { "candidate:5 1 TCP 1010827775 10.77.50.1 49573 typ host tcptype passive", true },
        { "a=candidate:1 1 UDP 2015363327 fe80::1 54114 typ host", true },
        { "candidate:842163049 1 udp 1677729535 203.0.113.7 61111 typ srflx raddr 10.77.0.1 rport 59327", true },
        { "candidate:1 1 udp 2122260223 0c4e7a2d-1d7b-4f8e-9b0a-3a1c2b3d4e5f.local 59327 typ host", true },
        { "  candidate:1 2 udp 1 10.0.0.1 9 typ relay\r\n", true },
        // Not candidates at all.
        { "garbage", false },
        { "candidate:", false },
        { "candidate:1", false },
        { "candidate:1 1 udp", false },
        { "candidate:1 1 udp 2122260223 10.77.0.1 5000 typ", false },
        // A TCP candidate without tcptype: libnice compares a null string.
        { "candidate:1 1 tcp 1518280447 10.77.50.9 9 typ host", false },
        { "candidate:1 1 tcp 1518280447 10.77.50.9 9 typ host tcptype sideways", false },
        // Each field out of its grammar.
        { "candidate:f#o 1 udp 1 10.0.0.1 9 typ host", false },
        { "candidate:123456789012345678901234567890123 1 udp 1 10.0.0.1 9 typ host", false },
        { "candidate:1 0 udp 1 10.0.0.1 9 typ host", false },
        { "candidate:1 1 sctp 1 10.0.0.1 9 typ host", false },
        { "candidate:1 1 udp 4294967296 10.0.0.1 9 typ host", false },
        { "candidate:1 1 udp -1 10.0.0.1 9 typ host", false },
        { "candidate:1 1 udp 1 10.0.0.1 65536 typ host", false },
        { "candidate:1 1 udp 1 not_an_address 9 typ host", false },
        { "candidate:1 1 udp 1 10.0.0.1 9 type host", false },
        { "candidate:1 1 udp 1 10.0.0.1 9 typ bogus", false },
        { "candidate:1 1 udp 1 10.0.0.1 9 typ HOST", false },
        { "candidate:1 1 udp 1 10.0.0.1 9 typ srflx raddr ??? rport 9", false },
        { "candidate:1 1 udp 1 10.0.0.1 9 typ srflx raddr 10.0.0.2 rport 70000", false },
        // Fields split or ended where the engine writes the line.
        { "candidate:1 1 udp 1 10.0.0.1 9 typ host extra", false },
        { "candidate:1  1 udp 1 10.0.0.1 9 typ host", false },
        { "candidate:1 1 udp 1 10.0.0.1 9 typ host generation 0\r\na=mid:x", false },
    };
    for (const LineCase &c : cases) {
        const QString text = QString::fromUtf8(c.text);
        try {
            const std::optional<QString> line = RemoteCandidateCheck::candidateLine(text);
            EXPECT_TRUE(c.candidate) << c.text << ": accepted";
            ASSERT_TRUE(line) << c.text;
            EXPECT_TRUE(line->startsWith(QLatin1String("candidate:"))) << line->toStdString();
            EXPECT_EQ(*line, line->trimmed());
        } catch (const EngineError &error) {
            EXPECT_FALSE(c.candidate) << c.text << ": " << error.text().toStdString();
            EXPECT_TRUE(error.text().startsWith(QStringLiteral("The WebRTC engine refused the candidate “")))
                << error.text().toStdString();
            EXPECT_TRUE(error.text().endsWith(QStringLiteral("”: it is not an ICE candidate.")))
                << error.text().toStdString();
        }
    }
}

TEST(RemoteCandidateCheckTest, TheEndOfCandidatesIsNothingForTheEngine)
{
    for (const char *text : { "", "  ", "end-of-candidates", "a=end-of-candidates\r\n" })
        EXPECT_EQ(RemoteCandidateCheck::candidateLine(QString::fromUtf8(text)), std::nullopt) << text;
}

TEST(RemoteCandidateCheckTest, ARefusedCandidateIsQuotedShortAndOnOneLine)
{
    for (const QString &text : { QStringLiteral("candidate:") + QString(5000, QLatin1Char('x')),
             QStringLiteral("candidate:1 1 udp 1 10.0.0.1 9 typ host a\nKestrova: forged log line") }) {
        try {
            RemoteCandidateCheck::candidateLine(text);
            ADD_FAILURE() << "accepted";
        } catch (const EngineError &error) {
            EXPECT_LT(error.text().size(), 200);
            EXPECT_FALSE(error.text().contains(QLatin1Char('\n'))) << error.text().toStdString();
        }
    }
}

struct SectionCase {
    const char *what;
    std::optional<int> lineIndex;
    std::optional<QString> mid;
    int section; // -1: no known section
};

TEST(RemoteCandidateCheckTest, ACandidateNamesASectionOfTheRemoteDescription)
{
    QFile file(QStringLiteral(KESTROVA_TEST_FIXTURES "/sdp/chromium_recvonly_offer.sdp")); // mids "0" and "1"
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const EngineDescription remote
        = EngineDescription::parse(SessionDescription { QString::fromUtf8(file.readAll()), QStringLiteral("offer") });
    const std::vector<SectionCase> cases {
        { "by media id", std::nullopt, QStringLiteral("1"), 1 },
        { "by line index", 1, std::nullopt, 1 },
        { "both: the media id decides", 0, QStringLiteral("1"), 1 },
        { "an unknown media id", 0, QStringLiteral("nope"), -1 },
        { "a line index past the last section", 2, std::nullopt, -1 },
        { "a negative line index", -1, std::nullopt, -1 },
        { "neither", std::nullopt, std::nullopt, -1 },
    };
    for (const SectionCase &c : cases) {
        try {
            EXPECT_EQ(int(RemoteCandidateCheck::mediaSection(remote, c.lineIndex, c.mid)), c.section) << c.what;
        } catch (const EngineError &error) {
            EXPECT_EQ(c.section, -1) << c.what;
            EXPECT_EQ(error.text(), QStringLiteral("The WebRTC engine refused a candidate for no known media section."));
        }
    }
    EXPECT_THROW(RemoteCandidateCheck::mediaSection(EngineDescription(), 0, std::nullopt), EngineError);
}

} // namespace
