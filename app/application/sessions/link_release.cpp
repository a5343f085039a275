// SPDX-License-Identifier: MIT
#include "application/sessions/link_release.h"

#include "application/describe_error.h"
#include "application/receiver_display.h"
#include "application/session_renderers.h"
#include "application/session_services.h"
#include "application/sessions/session_context.h"
#include "data/platform/keep_awake.h"
#include "data/services/signaling/signaling_service.h"
#include "data/services/usb/usb_bridge.h"
#include "data/services/webrtc/webrtc_service.h"

#include <QDebug>

// Teardown goes on past a failed step: a half-closed link must never keep
// the next stage open.
QCoro::Task<> releaseStep(const char *step, QCoro::Task<> running)
{
    try {
        co_await std::move(running);
    } catch (...) {
        qInfo().noquote() << QStringLiteral("Kestrova shutdown: %1 failed: %2")
                                 .arg(QString::fromUtf8(step), describeError(std::current_exception()));
    }
}

QCoro::Task<> releaseLinkServices(SessionContext &context, QPointer<QObject> owner)
{
    SessionServices &services = context.services;
    co_await releaseStep("releasing the keep-awake lock", services.keepAwake->release());
    if (!owner)
        co_return;
    // The USB tunnels go before the server they lead to, so the phone is
    // never left with a tunnel to a closed port.
    co_await releaseStep("stopping the USB link", services.usbBridge->stop());
    if (!owner)
        co_return;
    co_await releaseStep("closing the signalling", services.signaling->close());
    if (!owner)
        co_return;
    co_await releaseStep("closing WebRTC", services.webRtc->close());
    if (!owner)
        co_return;
    services.webRtc->routeOverNetwork();
    try {
        context.renderers.detachLocal();
        context.renderers.detachRemote();
    } catch (...) {
        qInfo().noquote() << "Kestrova shutdown: detaching the renderers failed:"
                          << describeError(std::current_exception());
    }
    context.display.endSession();
}
