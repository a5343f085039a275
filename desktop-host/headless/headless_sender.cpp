// SPDX-License-Identifier: MIT
#include "headless/headless_sender.h"

#include "application/session_controller.h"

// Fills in the base session's hooks for the camera side: each forwards to the controller, which
// joins with the stored pairing, switches quality itself and supplies the local renderer for the
// frame reports.
HeadlessSender::HeadlessSender(
    SessionController &controller, bool json, bool stay, PairingInfo pairing, QObject *parent)
    : HeadlessSession(controller, json, stay, parent), m_pairing(std::move(pairing))
{
}

QCoro::Task<> HeadlessSender::start()
{
    co_await controller().startSender(m_pairing);
}

QCoro::Task<> HeadlessSender::changeQuality(QString id)
{
    co_await controller().setQuality(id);
}

VideoRenderer *HeadlessSender::videoRenderer() const
{
    return controller().localRenderer();
}

std::optional<QString> HeadlessSender::videoQuality() const
{
    return controller().qualityChoice().quality();
}
