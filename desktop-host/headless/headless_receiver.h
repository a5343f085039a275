// SPDX-License-Identifier: MIT
#pragma once

#include "headless/headless_session.h"

// `kestrova receive`: hosts a Wi-Fi receiver (on the interface asked for, at
// the quality asked for), prints its pairing link, and reports the frames that
// arrive, with their capture-to-screen latency when the camera stamps them.
class HeadlessReceiver : public HeadlessSession {
    Q_OBJECT

public:
    HeadlessReceiver(SessionController &controller, bool json, QString interfaceName, QString quality,
        QString transport, QObject *parent = nullptr);

protected:
    QCoro::Task<> start() override;
    QCoro::Task<> changeQuality(QString id) override;
    VideoRenderer *videoRenderer() const override;
    std::optional<QString> videoQuality() const override;
    void showPairingLink(const QString &link) const override;

private:
    QString m_interfaceName;
    QString m_quality;
    QString m_transport;
};
