// SPDX-License-Identifier: MIT
#include "data/services/webrtc/remote_description_check.h"

#include "data/services/webrtc/engine_description.h"
#include "domain/errors/engine_error.h"
#include "support/qt_printers.h"

#include <QFile>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// Runs RemoteDescriptionCheck over captured SDP and over edited copies of it, one fault at a time
// where the format allows. Each case pairs a text with the exact refusal it must draw, or with
// null when it must pass. Texts come from fixture, are altered by replaced (a piece of text) or
// Sections (whole media sections), and are then parsed into an EngineDescription for checkOffer or
// checkAnswer. expectVerdict runs that step and compares the text of the EngineError it throws, so
// the wording of a refusal is under test too.
QString fixture(const char *name)
{
    QFile file(QStringLiteral(KESTROVA_TEST_FIXTURES "/sdp/") + QLatin1String(name));
    // ASSERT_TRUE cannot be used in a function that returns a value, so a failed open is recorded
    // and an empty text goes back to the caller.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return QString::fromUtf8(file.readAll());
}

// The offer webrtcbin makes (sections "video0", "audio1") and Chromium's
// answer to it, both captured from the real peers.
const QString &ourOffer()
{
    // The file is read on the first call and shared afterwards. Callers edit copies, which is why
    // replaced and Sections leave this text as captured.
    static const QString text = fixture("webrtcbin_max_bundle_recvonly_offer.sdp");
    return text;
}

// This answer keeps the offer's section order, kinds and media ids. Its audio section has port 0,
// which is a rejection in SDP, but it still holds its place as section 2.
const QString &theirAnswer()
{
    static const QString text = fixture("chromium_answer_to_webrtcbin_max_bundle_offer.sdp");
    return text;
}

// An SDP text cut at its media sections, to drop, repeat or reorder them.
struct Sections {
    QString session;
    QStringList media;

    explicit Sections(const QString &sdp)
    {
        // The split eats the separator: "v=0\r\nm=video 9\r\nm=audio 0\r\n" becomes "v=0", "video
        // 9" and "audio 0\r\n". The last piece alone keeps the closing line break.
        QStringList parts = sdp.split(QStringLiteral("\r\nm="));
        session = parts.takeFirst();
        media = parts;
    }
    QString text() const
    {
        // Puts back the separator that the split took, so untouched sections give the original
        // text again.
        QString sdp = session;
        for (const QString &section : media)
            sdp += QStringLiteral("\r\nm=") + section;
        return sdp;
    }
};

// Changes every occurrence, and an empty `to` deletes them. An edit that matches nothing fails the
// test, as the case would otherwise judge the unedited capture.
QString replaced(QString sdp, const char *from, const char *to)
{
    const QString before = sdp;
    sdp.replace(QLatin1String(from), QLatin1String(to));
    EXPECT_NE(sdp, before) << from;
    return sdp;
}

struct Case {
    const char *what;
    QString sdp;
    const char *refusal; // nullptr: the engine may have it
};

// Other exception types are not caught here and fail the test by themselves. The acceptance line
// is reached only when the check returns without throwing.
void expectVerdict(const Case &c, const std::function<void()> &check)
{
    try {
        check();
        EXPECT_EQ(c.refusal, nullptr) << c.what << ": accepted";
    } catch (const EngineError &error) {
        // Stops here when no refusal was expected, since there is then no text to compare with.
        ASSERT_NE(c.refusal, nullptr) << c.what << ": " << error.text().toStdString();
        EXPECT_EQ(error.text(), QString::fromUtf8(c.refusal)) << c.what;
    }
}

TEST(RemoteDescriptionCheckTest, AnOfferNeedsOneUniqueMediaIdPerSectionAndAKnownBundle)
{
    Sections twoMids(ourOffer());
    // The new line stands by itself only because the last section ends in a line break.
    twoMids.media[1] += QStringLiteral("a=mid:audio2\r\n");
    // Section numbers in the refusals count from 1, so audio1 is section 2. The first repeated id
    // leaves BUNDLE naming audio1, which no section has any more, yet the repetition is what gets
    // reported. The next case drops audio1 from BUNDLE as well, so that the refusal cannot hang on
    // the group.
    const std::vector<Case> cases {
        { "webrtcbin's offer", ourOffer(), nullptr },
        { "Chromium's offer", fixture("chromium_recvonly_offer.sdp"), nullptr },
        { "a repeated media id", replaced(ourOffer(), "a=mid:audio1", "a=mid:video0"),
            "The WebRTC engine refused the description: the media id “video0” names more than one media section." },
        { "a repeated media id, bundled once", replaced(replaced(ourOffer(), "a=mid:audio1", "a=mid:video0"), " audio1", ""),
            "The WebRTC engine refused the description: the media id “video0” names more than one media section." },
        { "a section without a media id", replaced(ourOffer(), "a=mid:audio1\r\n", ""),
            "The WebRTC engine refused the description: its media section 2 has no media id." },
        { "an empty media id", replaced(ourOffer(), "a=mid:video0", "a=mid:"),
            "The WebRTC engine refused the description: its media section 1 has no media id." },
        { "two media ids in one section", twoMids.text(),
            "The WebRTC engine refused the description: its media section 2 has more than one media id." },
        { "BUNDLE names an unknown media id", replaced(ourOffer(), "BUNDLE video0 audio1", "BUNDLE video0 audio7"),
            "The WebRTC engine refused the description: its BUNDLE group names the unknown media id “audio7”." },
        { "a TCP candidate without tcptype", replaced(fixture("chromium_recvonly_offer.sdp"), " tcptype active", ""),
            "The WebRTC engine refused the description: its media section 1 has a candidate that is not an ICE "
            "candidate." },
        { "an empty candidate", replaced(ourOffer(), "a=mid:audio1\r\n", "a=mid:audio1\r\na=candidate:\r\n"),
            "The WebRTC engine refused the description: its media section 2 has a candidate that is not an ICE "
            "candidate." },
        { "ICE credentials twice at session level",
            replaced(ourOffer(), "a=group:", "a=ice-ufrag:a\r\na=ice-pwd:b\r\na=ice-ufrag:c\r\na=group:"),
            "The WebRTC engine refused the description: it gives its session more than one set of ICE credentials." },
        { "nothing", QString(), "The WebRTC engine refused the description: it is not valid SDP." },
        { "a NUL before the media", QString(ourOffer()).insert(4, QChar(0)),
            "The WebRTC engine refused the description: it is not valid SDP." },
        { "not SDP", QStringLiteral("this is not SDP"),
            "The WebRTC engine refused the description: it is not valid SDP." },
        { "SDP without media", Sections(ourOffer()).session + QStringLiteral("\r\n"),
            "The WebRTC engine refused the description: it is not valid SDP." },
    };
    for (const Case &c : cases) {
        expectVerdict(c, [&] {
            // Parsing sits inside the lambda so that an EngineError from it is judged just like
            // one from the check.
            RemoteDescriptionCheck::checkOffer(EngineDescription::parse(SessionDescription { c.sdp, QStringLiteral("offer") }));
        });
    }
}

TEST(RemoteDescriptionCheckTest, AnAnswerAnswersOurOfferSectionBySection)
{
    Sections extra(theirAnswer());
    // The copied audio section gets a fresh media id. With audio1 twice, the repetition would be
    // refused and the section count never tested.
    extra.media.append(replaced(extra.media[1], "a=mid:audio1", "a=mid:audio2"));
    Sections missing(theirAnswer());
    missing.media.removeLast();
    Sections reordered(theirAnswer());
    // Both sections are now out of place, and the refusal names the first of them.
    reordered.media.swapItemsAt(0, 1);
    // In the last case section 2 also differs from the offer's audio1, but the repeated id is
    // reported: uniqueness is settled before the comparison with the offer.
    const std::vector<Case> cases {
        { "Chromium's answer, audio rejected", theirAnswer(), nullptr },
        { "a section we never offered", extra.text(),
            "The WebRTC engine refused the answer: our offer had 2 media sections, it has 3." },
        { "a section left out", missing.text(),
            "The WebRTC engine refused the answer: our offer had 2 media sections, it has 1." },
        { "sections in another order", reordered.text(),
            "The WebRTC engine refused the answer: its media section 1 is audio “audio1” where our offer had video "
            "“video0”." },
        { "a media id we never offered", replaced(theirAnswer(), "a=mid:audio1", "a=mid:audio7"),
            "The WebRTC engine refused the answer: its media section 2 is audio “audio7” where our offer had audio "
            "“audio1”." },
        { "another kind under our media id", replaced(theirAnswer(), "m=audio 0", "m=video 0"),
            "The WebRTC engine refused the answer: its media section 2 is video “audio1” where our offer had audio "
            "“audio1”." },
        { "a repeated media id", replaced(theirAnswer(), "a=mid:audio1", "a=mid:video0"),
            "The WebRTC engine refused the description: the media id “video0” names more than one media section." },
    };
    // Parsed outside the lambda, so an offer that fails to parse breaks the test and cannot pass
    // for an expected refusal.
    const EngineDescription offer = EngineDescription::parse(SessionDescription { ourOffer(), QStringLiteral("offer") });
    for (const Case &c : cases) {
        expectVerdict(c, [&] {
            RemoteDescriptionCheck::checkAnswer(
                EngineDescription::parse(SessionDescription { c.sdp, QStringLiteral("answer") }), offer);
        });
    }

    // Without an offer of ours there is nothing it could answer.
    const EngineDescription answer = EngineDescription::parse(SessionDescription { theirAnswer(), QStringLiteral("answer") });
    // Only the label and the refusal are used from this case; both checks below take the answer
    // parsed above.
    const Case noOffer { "no offer made", theirAnswer(), "The WebRTC engine refused the answer: we made no offer." };
    expectVerdict(noOffer, [&] { RemoteDescriptionCheck::checkAnswer(answer, EngineDescription()); });
    // The description in the offer's place matches section for section but has the type "answer",
    // so it counts as no offer at all.
    expectVerdict(noOffer, [&] {
        RemoteDescriptionCheck::checkAnswer(
            answer, EngineDescription::parse(SessionDescription { theirAnswer(), QStringLiteral("answer") }));
    });
}

} // namespace
