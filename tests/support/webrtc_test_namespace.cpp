// SPDX-License-Identifier: MIT
#include "support/webrtc_test_namespace.h"

#include <QFile>

namespace WebRtcTestNamespace {

QString current()
{
    const QString name = qEnvironmentVariable("KESTROVA_WEBRTC_NETNS");
    // Trust the variable only when the veth the script made is really here.
    if (name.isEmpty() || !QFile::exists(QStringLiteral("/sys/class/net/kwrtc0")))
        return {};
    return name;
}

} // namespace WebRtcTestNamespace
