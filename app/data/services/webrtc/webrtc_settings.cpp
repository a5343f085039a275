// SPDX-License-Identifier: MIT
#include "data/services/webrtc/webrtc_settings.h"

#include <QtGlobal>

namespace {
// One public STUN server on port 19302; a setting so that tests (and users on
// closed networks) can switch it off.
const char kDefaultStun[] = "stun://stun.l.google.com:19302";
} // namespace

WebRtcSettings WebRtcSettings::fromEnvironment()
{
    WebRtcSettings settings;
    if (qEnvironmentVariableIsSet("KESTROVA_STUN")) {
        QString stun = qEnvironmentVariable("KESTROVA_STUN").trimmed();
        if (!stun.isEmpty() && !stun.startsWith(QStringLiteral("stun://")))
            stun.prepend(QStringLiteral("stun://"));
        settings.stunServer = stun;
    } else {
        settings.stunServer = QString::fromLatin1(kDefaultStun);
    }
    bool ok = false;
    const int jitter = qEnvironmentVariableIntValue("KESTROVA_JITTER_MS", &ok);
    if (ok && jitter >= 0)
        settings.jitterBufferMs = jitter;
    settings.audioSink = qEnvironmentVariable("KESTROVA_AUDIO_SINK").trimmed();
    const QString codecs = qEnvironmentVariable("KESTROVA_VIDEO_CODECS").trimmed();
    if (!codecs.isEmpty()) {
        QStringList names;
        for (const QString &name : codecs.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const QString upper = name.trimmed().toUpper();
            if (upper == QLatin1String("H264") || upper == QLatin1String("VP8") || upper == QLatin1String("VP9"))
                names << upper;
        }
        if (!names.isEmpty())
            settings.videoCodecs = names;
    }
    return settings;
}
