// SPDX-License-Identifier: MIT
#pragma once

#include "domain/models/camera_control.h"
#include "headless/headless_session.h"

// `kestrova receive`: hosts a receiver (on the interface asked for, at the
// quality asked for), prints its pairing code (the camera page's address
// first, where it serves one), and reports the frames that arrive, with
// their capture-to-screen latency when the camera stamps them.
// A link admits one camera; when that camera leaves, or on "pair", the
// receiver starts again with a new link.
class HeadlessReceiver : public HeadlessSession {
    Q_OBJECT

public:
    HeadlessReceiver(SessionController &controller, bool json, bool stay, QString interfaceName, QString quality,
        QString transport, QObject *parent = nullptr);

protected:
    QCoro::Task<> start() override;
    QCoro::Task<> pair() override;
    QCoro::Task<> changeQuality(QString id) override;
    void statusChanged(const LinkStatus &status) override;
    VideoRenderer *videoRenderer() const override;
    std::optional<QString> videoQuality() const override;
    void showPairingLink(const QString &link, const std::optional<CameraPageLink> &cameraPage) const override;
    // "zoom 2", "torch on", "focus auto", "exposure -1", "white-balance 4500".
    bool takeCommand(const QString &command, const QString &argument) override;
    // The camera's controls and its answers, as they change.
    void sessionChanged() override;

private:
    // The command line's quality and interface, chosen (and stored) once.
    QCoro::Task<> applyChoices();
    // A link as a QR code in the terminal, with its text under it.
    void showCode(const QString &link) const;

    QString m_interfaceName;
    QString m_quality;
    QString m_transport;
    bool m_choicesApplied = false;
    CameraControls m_reportedControls;
    quint64 m_reportedAnswers = 0;
    QString m_reportedRememberedCamera;
};
