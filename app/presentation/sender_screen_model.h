// SPDX-License-Identifier: MIT
#pragma once

#include "data/services/qr/qr_code_viewfinder_listener.h"
#include "domain/models/link_transport.h"
#include "domain/models/pairing_info.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVideoSink>

#include <memory>
#include <optional>

class CameraBlackout;
class QrCodeViewfinder;
class ScreenBackend;
class SessionController;

// What the camera screen shows, decided from the controller's state and the
// link its route handed over, and the actions it hands to the controller.
// The QML lays this out and asks for dialogs and notices when told to; every
// rule (which view, when a start may run, which errors are shown and when)
// is here so it can be tested without a window.
//
// While the pairing view shows, this computer's camera looks for the
// receiver's QR code (a QrCodeViewfinder); a code read is taken like a typed
// link, and the camera is let go before a session opens it.
class SenderScreenModel : public QObject, private QrCodeViewfinderListener {
    Q_OBJECT
    Q_MOC_INCLUDE("kestrova_app.h")
    Q_MOC_INCLUDE("presentation/camera_blackout.h")
    // The root, as the screens' backend (ScreenBackend).
    Q_PROPERTY(QObject *app READ app WRITE setApp NOTIFY changed)
    Q_PROPERTY(QString transport READ transportName WRITE setTransportName NOTIFY changed)
    // The link the route handed over (a PairingInfo), or nothing.
    Q_PROPERTY(QVariant pairing READ pairingValue WRITE setPairingValue NOTIFY changed)
    // The local preview's sink: the camera's own picture is drawn into it.
    Q_PROPERTY(QVideoSink *videoSink READ videoSink WRITE setVideoSink NOTIFY videoSinkChanged)
    Q_PROPERTY(CameraBlackout *blackout READ blackout CONSTANT)
    // The pairing view's viewfinder: the scanning camera's picture.
    Q_PROPERTY(QVideoSink *viewfinderSink READ viewfinderSink WRITE setViewfinderSink NOTIFY videoSinkChanged)
    // Whether the screen is the settled top page; the viewfinder runs only then.
    Q_PROPERTY(bool shown READ isShown WRITE setShown NOTIFY changed)
    Q_PROPERTY(bool scanning READ isScanning NOTIFY changed)
    Q_PROPERTY(QString scanHint READ scanHint NOTIFY changed)

    // "workspace", "progress", "usbWaiting" or "scanner".
    Q_PROPERTY(QString view READ view NOTIFY changed)
    Q_PROPERTY(bool busy READ isBusy NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(QString phase READ phase NOTIFY changed)
    Q_PROPERTY(QString statusMessage READ statusMessage NOTIFY changed)
    Q_PROPERTY(bool failed READ isFailed NOTIFY changed)
    Q_PROPERTY(QString bannerAction READ bannerAction NOTIFY changed)
    Q_PROPERTY(bool hasStream READ hasStream NOTIFY changed)
    Q_PROPERTY(bool usbLink READ isUsbLink NOTIFY changed)
    Q_PROPERTY(QString qualityLabel READ qualityLabel NOTIFY changed)
    Q_PROPERTY(QVariantList qualityEntries READ qualityEntries NOTIFY changed)
    Q_PROPERTY(bool audioEnabled READ audioEnabled NOTIFY changed)

public:
    explicit SenderScreenModel(QObject *parent = nullptr);
    ~SenderScreenModel() override;

    QObject *app() const;
    // Takes the app's controller.
    void setApp(QObject *app);
    SessionController *controller() const { return m_controller; }
    void setController(SessionController *controller);
    QString transportName() const;
    void setTransportName(const QString &name);
    QVariant pairingValue() const;
    void setPairingValue(const QVariant &value);
    const std::optional<PairingInfo> &pairing() const { return m_pairing; }
    QVideoSink *videoSink() const { return m_videoSink; }
    void setVideoSink(QVideoSink *sink);
    CameraBlackout *blackout() const { return m_blackout; }
    QVideoSink *viewfinderSink() const { return m_viewfinderSink; }
    void setViewfinderSink(QVideoSink *sink);
    // The camera that scans for codes; setApp makes this computer's own when
    // none was set.
    void setViewfinder(std::unique_ptr<QrCodeViewfinder> viewfinder);
    bool isShown() const { return m_shown; }
    void setShown(bool shown);
    QrCodeViewfinder *viewfinder() const { return m_viewfinder.get(); }

    QString view() const;
    bool isBusy() const { return m_busy; }
    QString error() const { return m_error.value_or(QString()); }
    QString phase() const;
    QString statusMessage() const;
    bool isFailed() const;
    // The failure banner's one button: "Open Settings" for a refused
    // permission, "Pair again" otherwise.
    QString bannerAction() const;
    bool hasStream() const;
    bool isUsbLink() const;
    QString qualityLabel() const;
    QVariantList qualityEntries() const;
    bool audioEnabled() const;
    // The viewfinder runs and shows its picture.
    bool isScanning() const;
    // The line in the pairing square: how to scan, or why there is nothing to
    // scan with.
    QString scanHint() const;

    // Layout rules.
    Q_INVOKABLE static bool narrowToolbar(double width) { return width < 520; }
    Q_INVOKABLE static int controlsPerRow(double width) { return width < 280 ? 2 : 4; }

    // The route's link, after the screen's first frame. A Wi-Fi link asks
    // first (confirmationRequested); a USB link starts at once.
    Q_INVOKABLE void handOver();
    // The answer to the confirmation: only a yes starts.
    Q_INVOKABLE void confirm(bool yes);
    // A typed or pasted link; blank text does nothing.
    Q_INVOKABLE void connectLink(const QString &text);
    // "Pair again": ends the session and clears the last error.
    Q_INVOKABLE void reset();
    Q_INVOKABLE void retry();
    Q_INVOKABLE void stop();
    Q_INVOKABLE void setQuality(const QString &id);
    Q_INVOKABLE void toggleAudio();
    Q_INVOKABLE void switchCamera();

    // The failure notice: announces a failed status's message once; the same
    // message again with no other status between shows nothing new. The
    // record is shared by every camera screen of the process. Returns the
    // message to show now, or none; also emits statusErrorReported.
    std::optional<QString> reportStatusError();
    // Forgets the last announced failure (tests start from a clean process).
    static void forgetReportedError();

Q_SIGNALS:
    void changed();
    void videoSinkChanged();
    void confirmationRequested(const QString &title, const QString &text, const QString &acceptLabel);
    void statusErrorReported(const QString &message);

private:
    void onViewfinderStateChanged() override;
    void onQrCodeRead(const QString &text) override;
    // Runs the viewfinder exactly while the pairing view shows and nothing starts.
    void updateViewfinder();
    bool viewfinderWanted() const;
    void startViewfinder();
    void onControllerChanged();
    void handOverVideoSink();
    void startWith(const PairingInfo &pairing);
    QCoro::Task<> runStart(PairingInfo pairing);
    QCoro::Task<> runReset();
    QCoro::Task<> runSetQuality(QString id);

    QPointer<QObject> m_app;
    QPointer<SessionController> m_controller;
    QPointer<QVideoSink> m_videoSink;
    CameraBlackout *m_blackout;
    LinkTransport m_transport = LinkTransport::wifi;
    std::optional<PairingInfo> m_pairing;
    std::optional<PairingInfo> m_awaitingConfirmation;
    bool m_busy = false;
    std::optional<QString> m_error;
    std::unique_ptr<QrCodeViewfinder> m_viewfinder;
    QPointer<QVideoSink> m_viewfinderSink;
    bool m_viewfinderStartQueued = false;
    bool m_shown = true;
    // The texts read since the viewfinder last opened: each is taken once,
    // however many frames show it.
    QSet<QString> m_scannedTexts;
    QMetaObject::Connection m_controllerConnection;
    QMetaObject::Connection m_streamConnection;
};
