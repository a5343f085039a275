// SPDX-License-Identifier: MIT
#include "data/services/webrtc/remote_description_check.h"

#include "data/services/webrtc/engine_description.h"
#include "data/services/webrtc/remote_candidate_check.h"
#include "domain/errors/engine_error.h"

#include <QStringList>

#include <gst/sdp/sdp.h>
#include <gst/webrtc/webrtc.h>

#include <optional>
#include <set>
#include <vector>

namespace {

// Vets a peer's parsed session description and throws at the first rule it breaks, so a normal
// return means it was accepted. Offers and answers share one structural pass, which gathers the
// media ids section by section and then tests the session-level attributes against them. An answer
// is afterwards laid beside our local offer, index by index; that step comes last because it
// relies on each answer section having exactly one non-empty id. Nothing is stored or changed
// along the way.
[[noreturn]] void refuseDescription(const QString &reason)
{
    throw EngineError(QStringLiteral("The WebRTC engine refused the description: %1.").arg(reason));
}

// For answers that are well formed but do not fit our offer; a malformed answer fails earlier, in
// checkSections, and is reported as a refused description.
[[noreturn]] void refuseAnswer(const QString &reason)
{
    throw EngineError(QStringLiteral("The WebRTC engine refused the answer: %1.").arg(reason));
}

// Sections are counted from 1 in what people read.
QString ordinal(guint index)
{
    return QString::number(index + 1);
}

// The media id of every section, in order, each checked to be there once;
// the sections' candidates are checked on the way.
std::vector<QString> mediaIds(const GstSDPMessage *sdp)
{
    std::vector<QString> ids;
    for (guint m = 0; m < gst_sdp_message_medias_len(sdp); ++m) {
        const GstSDPMedia *media = gst_sdp_message_get_media(sdp, m);
        // Unset and empty differ here: a second mid attribute is refused even when the first one
        // had no value.
        std::optional<QString> id;
        // The loop does not stop at the first mid, since a duplicate mid or a bad candidate may
        // still follow it.
        for (guint a = 0; a < gst_sdp_media_attributes_len(media); ++a) {
            const GstSDPAttribute *attribute = gst_sdp_media_get_attribute(media, a);
            // Candidates in a description reach the same parser as trickled ones.
            if (g_strcmp0(attribute->key, "candidate") == 0
                && !RemoteCandidateCheck::isCandidate(
                    QStringLiteral("candidate:") + QString::fromUtf8(attribute->value ? attribute->value : ""))) {
                refuseDescription(
                    QStringLiteral("its media section %1 has a candidate that is not an ICE candidate").arg(ordinal(m)));
            }
            if (g_strcmp0(attribute->key, "mid") != 0)
                continue;
            if (id)
                refuseDescription(QStringLiteral("its media section %1 has more than one media id").arg(ordinal(m)));
            id = QString::fromUtf8(attribute->value ? attribute->value : "");
        }
        // A mid without a value was stored as an empty string above, so it ends up here together
        // with a missing one.
        if (!id || id->isEmpty())
            refuseDescription(QStringLiteral("its media section %1 has no media id").arg(ordinal(m)));
        ids.push_back(*id);
    }
    return ids;
}

void checkSections(const GstSDPMessage *sdp)
{
    std::set<QString> known;
    for (const QString &id : mediaIds(sdp)) {
        // insert() reports false in `second` when the id is already in the set, so ids 0, 1, 0 are
        // refused at the third section.
        if (!known.insert(id).second)
            refuseDescription(QStringLiteral("the media id “%1” names more than one media section").arg(id));
    }
    // Counted over the session's own attributes, not those of its media sections. One ufrag with
    // one pwd passes; a second of either is refused.
    int ufrags = 0;
    int pwds = 0;
    for (guint a = 0; a < gst_sdp_message_attributes_len(sdp); ++a) {
        const GstSDPAttribute *attribute = gst_sdp_message_get_attribute(sdp, a);
        ufrags += g_strcmp0(attribute->key, "ice-ufrag") == 0 ? 1 : 0;
        pwds += g_strcmp0(attribute->key, "ice-pwd") == 0 ? 1 : 0;
        // The engine asserts (and aborts) when it falls back on session-level
        // credentials and finds two.
        if (ufrags > 1 || pwds > 1)
            refuseDescription(QStringLiteral("it gives its session more than one set of ICE credentials"));
        if (g_strcmp0(attribute->key, "group") != 0 || !attribute->value)
            continue;
        // "BUNDLE 0 1" splits into BUNDLE, 0 and 1, so the ids start at index 1. Groups with other
        // semantics are skipped, and a bare "BUNDLE" names no id and passes.
        const QStringList group = QString::fromUtf8(attribute->value).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (group.isEmpty() || group.first() != QLatin1String("BUNDLE"))
            continue;
        for (qsizetype i = 1; i < group.size(); ++i) {
            if (!known.count(group[i]))
                refuseDescription(QStringLiteral("its BUNDLE group names the unknown media id “%1”").arg(group[i]));
        }
    }
}

QString kindAt(const GstSDPMessage *sdp, guint index)
{
    // Returns an empty string for a section without a kind. The index must be below the message's
    // section count.
    const gchar *kind = gst_sdp_media_get_media(gst_sdp_message_get_media(sdp, index));
    return QString::fromUtf8(kind ? kind : "");
}

} // namespace

void RemoteDescriptionCheck::checkOffer(const EngineDescription &offer)
{
    checkSections(offer.sdp());
}

void RemoteDescriptionCheck::checkAnswer(const EngineDescription &answer, const EngineDescription &ourOffer)
{
    checkSections(answer.sdp());
    // The empty test must come first, as the type is read through the pointer. The type matters
    // too: a local description that is itself an answer cannot be answered.
    if (!ourOffer || ourOffer.get()->type != GST_WEBRTC_SDP_TYPE_OFFER)
        refuseAnswer(QStringLiteral("we made no offer"));
    const GstSDPMessage *theirs = answer.sdp();
    const GstSDPMessage *ours = ourOffer.sdp();
    const guint count = gst_sdp_message_medias_len(theirs);
    const guint offered = gst_sdp_message_medias_len(ours);
    // Equal counts also keep the loop below in range, because it reads both descriptions with the
    // same index.
    if (count != offered) {
        refuseAnswer(QStringLiteral("our offer had %1 media sections, it has %2")
                         .arg(QString::number(offered), QString::number(count)));
    }
    for (guint m = 0; m < count; ++m) {
        const QString kind = kindAt(theirs, m);
        const QString id = answer.midAt(m).value_or(QString());
        const QString offeredKind = kindAt(ours, m);
        const QString offeredId = ourOffer.midAt(m).value_or(QString());
        // Position counts: an answer with audio “1” then video “0” fails at section 1 if we
        // offered video “0” then audio “1”.
        if (kind != offeredKind || id != offeredId) {
            // One arg() call with all the values fills the places in a single pass, so a “%1”
            // inside the peer's media id stays plain text.
            refuseAnswer(QStringLiteral("its media section %1 is %2 “%3” where our offer had %4 “%5”")
                             .arg(ordinal(m), kind, id, offeredKind, offeredId));
        }
    }
}
