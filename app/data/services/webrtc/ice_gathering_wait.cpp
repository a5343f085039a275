// SPDX-License-Identifier: MIT
#include "data/services/webrtc/ice_gathering_wait.h"

#include <QElapsedTimer>

#include <qcoro/qcorotimer.h>

QCoro::Task<SessionDescription> IceGatheringWait::run(const SessionDescription &fallback) const
{
    QElapsedTimer clock;
    clock.start();
    std::optional<SessionDescription> last;
    Q_FOREVER
    {
        last = readLocalDescription();
        if (last && last->sdp.contains(QLatin1String("a=candidate:")))
            break;
        if (gatheringComplete()) {
            // Gathering may have ended between the read above and this
            // check; what it gathered is in the description as it is now.
            if (std::optional<SessionDescription> latest = readLocalDescription())
                last = std::move(latest);
            break;
        }
        auto pause = QCoro::sleepFor(poll);
        co_await pause;
        if (std::chrono::milliseconds(clock.elapsed()) >= deadline)
            break;
    }
    co_return last ? *last : fallback;
}
