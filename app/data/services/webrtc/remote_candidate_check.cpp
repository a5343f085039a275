// SPDX-License-Identifier: MIT
#include "data/services/webrtc/remote_candidate_check.h"

#include "core/utils/printable_text.h"
#include "data/services/webrtc/engine_description.h"
#include "domain/errors/engine_error.h"

#include <QHostAddress>
#include <QRegularExpression>
#include <QStringList>

#include <gst/sdp/sdp.h>

namespace {

const QRegularExpression &foundation()
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9+/]{1,32}$"));
    return pattern;
}

const QRegularExpression &hostName()
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9-]+(\\.[A-Za-z0-9-]+)*$"));
    return pattern;
}

// Digits only, from `min` to `max`.
bool isNumber(const QString &text, quint64 min, quint64 max)
{
    if (text.isEmpty() || text.size() > 10)
        return false;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    const quint64 value = text.toULongLong();
    return value >= min && value <= max;
}

// Fields are never empty and hold no space, line break or other control
// character, which would split or end the line where the engine writes it.
bool isVisibleAscii(const QString &text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        if (c.unicode() < 0x21 || c.unicode() > 0x7e)
            return false;
    }
    return true;
}

// An IP address, or a host name such as the ".local" names browsers give
// instead of their addresses.
bool isAddress(const QString &text)
{
    if (text.size() > 253)
        return false;
    return !QHostAddress(text).isNull() || hostName().match(text).hasMatch();
}

bool isOneOf(const QString &text, std::initializer_list<const char *> names, Qt::CaseSensitivity cs)
{
    for (const char *name : names) {
        if (text.compare(QLatin1String(name), cs) == 0)
            return true;
    }
    return false;
}

// The refused text as an error may quote it: short, and on one line.
QString quotable(const QString &text)
{
    constexpr qsizetype kShown = 120;
    const QString shown = printableText(text.left(kShown));
    return text.size() <= kShown ? shown : shown + QStringLiteral("…");
}

[[noreturn]] void refuseSection()
{
    throw EngineError(QStringLiteral("The WebRTC engine refused a candidate for no known media section."));
}

} // namespace

// The grammar of RFC 8839 section 5.1, in the spellings libnice reads:
// "typ" and the candidate types in lower case, transport and tcptype in any.
bool RemoteCandidateCheck::isCandidate(const QString &line)
{
    static const QString prefix = QStringLiteral("candidate:");
    if (!line.startsWith(prefix))
        return false;
    // One space between fields: libnice counts fields by single spaces.
    const QStringList fields = line.mid(prefix.size()).split(QLatin1Char(' '));
    if (fields.size() < 8 || fields.size() % 2 != 0)
        return false;
    for (const QString &field : fields) {
        if (!isVisibleAscii(field))
            return false;
    }
    const QString &transport = fields[2];
    const bool udp = transport.compare(QLatin1String("udp"), Qt::CaseInsensitive) == 0;
    const bool tcp = transport.compare(QLatin1String("tcp"), Qt::CaseInsensitive) == 0;
    if (!foundation().match(fields[0]).hasMatch() || !isNumber(fields[1], 1, 256) || !(udp || tcp)
        || !isNumber(fields[3], 0, 0xffffffffULL) || !isAddress(fields[4]) || !isNumber(fields[5], 0, 65535)
        || fields[6] != QLatin1String("typ")
        || !isOneOf(fields[7], { "host", "srflx", "prflx", "relay" }, Qt::CaseSensitive))
        return false;
    bool hasTcpType = false;
    for (qsizetype i = 8; i < fields.size(); i += 2) {
        const QString &name = fields[i];
        const QString &value = fields[i + 1];
        if (name == QLatin1String("raddr") && !isAddress(value))
            return false;
        if (name == QLatin1String("rport") && !isNumber(value, 0, 65535))
            return false;
        if (name == QLatin1String("tcptype")) {
            if (!isOneOf(value, { "active", "passive", "so" }, Qt::CaseInsensitive))
                return false;
            hasTcpType = true;
        }
    }
    return udp || hasTcpType;
}

std::optional<QString> RemoteCandidateCheck::candidateLine(const QString &text)
{
    QString line = text.trimmed();
    if (line.startsWith(QLatin1String("a=")))
        line.remove(0, 2);
    if (line.isEmpty() || line == QLatin1String("end-of-candidates"))
        return std::nullopt;
    if (!isCandidate(line)) {
        throw EngineError(
            QStringLiteral("The WebRTC engine refused the candidate “%1”: it is not an ICE candidate.").arg(quotable(line)));
    }
    return line;
}

unsigned RemoteCandidateCheck::mediaSection(
    const EngineDescription &remote, std::optional<int> lineIndex, const std::optional<QString> &mid)
{
    if (!remote)
        refuseSection();
    // A media id, when given, decides; the line index is the fallback for
    // peers that send none.
    if (mid) {
        const std::optional<int> section = remote.mlineForMid(*mid);
        if (!section)
            refuseSection();
        return unsigned(*section);
    }
    if (!lineIndex || *lineIndex < 0 || unsigned(*lineIndex) >= gst_sdp_message_medias_len(remote.sdp()))
        refuseSection();
    return unsigned(*lineIndex);
}
