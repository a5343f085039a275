// SPDX-License-Identifier: MIT
#pragma once

#include "domain/models/pairing_info.h"
#include "headless/headless_session.h"

// `kestrova send LINK`: the camera role without a screen (a single-board
// computer with a camera, a test host). Joins the receiver of the link and
// reports the frames it sends.
class HeadlessSender : public HeadlessSession {
    Q_OBJECT

public:
    HeadlessSender(
        SessionController &controller, bool json, bool stay, PairingInfo pairing, QObject *parent = nullptr);

protected:
    QCoro::Task<> start() override;
    QCoro::Task<> changeQuality(QString id) override;
    VideoRenderer *videoRenderer() const override;
    std::optional<QString> videoQuality() const override;

private:
    PairingInfo m_pairing;
};
