// SPDX-License-Identifier: MIT
#pragma once

#include "domain/models/link_transport.h"
#include "presentation/pairing_panel_texts.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantList>
#include <QVideoSink>

#include <optional>

class ScreenBackend;
class SessionController;

// What the receiver screen shows, decided from the controller's state, and
// the actions it hands to the controller. The QML lays this out; every rule
// of the screen (texts, presence of controls, sizes, framing geometry) is
// here so it can be tested without a window. Actions are started, never
// awaited: their results come back as controller state. QML hands it the
// app, never the controller: screens know no type of the layers below.
class ReceiverScreenModel : public QObject {
    Q_OBJECT
    Q_MOC_INCLUDE("kestrova_app.h")
    // The root, as the screens' backend (ScreenBackend).
    Q_PROPERTY(QObject *app READ app WRITE setApp NOTIFY changed)
    Q_PROPERTY(QString transport READ transportName WRITE setTransportName NOTIFY changed)
    // The VideoOutput's sink: the received picture is drawn into it.
    Q_PROPERTY(QVideoSink *videoSink READ videoSink WRITE setVideoSink NOTIFY changed)

    Q_PROPERTY(bool usb READ isUsb NOTIFY changed)
    Q_PROPERTY(bool live READ isLive NOTIFY changed)
    Q_PROPERTY(bool busy READ isBusy NOTIFY changed)
    Q_PROPERTY(QString phase READ phase NOTIFY changed)
    Q_PROPERTY(QString statusMessage READ statusMessage NOTIFY changed)
    Q_PROPERTY(QString statusError READ statusError NOTIFY changed)
    Q_PROPERTY(bool hasPairing READ hasPairing NOTIFY changed)
    Q_PROPERTY(QString pairingAddress READ pairingAddress NOTIFY changed)
    // Over Wi-Fi the panel offers two codes: the camera page's address for a
    // phone's browser (while it is served), shown unless the app's pairing
    // link is chosen: any phone's camera app opens it, and a Kestrova camera
    // pairs with the same address.
    Q_PROPERTY(bool hasBrowserCode READ hasBrowserCode NOTIFY changed)
    Q_PROPERTY(bool browserCodeShown READ browserCodeShown NOTIFY changed)
    Q_PROPERTY(QString qrCodeText READ qrCodeText NOTIFY changed)
    Q_PROPERTY(QString certificateFingerprint READ certificateFingerprint NOTIFY changed)

    Q_PROPERTY(QString panelTitle READ panelTitle NOTIFY changed)
    Q_PROPERTY(QString panelExplanation READ panelExplanation NOTIFY changed)
    Q_PROPERTY(QString usbTileLabel READ usbTileLabel NOTIFY changed)
    Q_PROPERTY(QString tokenNote READ tokenNote NOTIFY changed)
    Q_PROPERTY(QString rememberedWaiting READ rememberedWaiting NOTIFY changed)
    Q_PROPERTY(QString virtualCameraCaption READ virtualCameraCaption NOTIFY changed)
    Q_PROPERTY(bool showUsbPicker READ showUsbPicker NOTIFY changed)
    Q_PROPERTY(QStringList usbDeviceLabels READ usbDeviceLabels NOTIFY changed)
    Q_PROPERTY(int usbDeviceIndex READ usbDeviceIndex NOTIFY changed)
    Q_PROPERTY(bool showNetworkPicker READ showNetworkPicker NOTIFY changed)
    Q_PROPERTY(QVariantList networkDeviceItems READ networkDeviceItems NOTIFY changed)
    Q_PROPERTY(int networkDeviceIndex READ networkDeviceIndex NOTIFY changed)
    Q_PROPERTY(bool showRetryUsb READ showRetryUsb NOTIFY changed)
    Q_PROPERTY(bool retryUsbEnabled READ retryUsbEnabled NOTIFY changed)
    Q_PROPERTY(bool showReconnectPhone READ showReconnectPhone NOTIFY changed)

    Q_PROPERTY(QString streamQualityLabel READ streamQualityLabel NOTIFY changed)
    Q_PROPERTY(QVariantList qualityEntries READ qualityEntries NOTIFY changed)
    Q_PROPERTY(QString mirrorTooltip READ mirrorTooltip NOTIFY changed)
    Q_PROPERTY(QString framingTooltip READ framingTooltip NOTIFY changed)
    Q_PROPERTY(int quarterTurns READ quarterTurns NOTIFY changed)
    Q_PROPERTY(double pictureAspectRatio READ pictureAspectRatio NOTIFY changed)
    Q_PROPERTY(bool hasStream READ hasStream NOTIFY changed)
    // What the live stage says over a picture that stopped arriving; empty
    // while it moves.
    Q_PROPERTY(QString stalledMessage READ stalledMessage NOTIFY changed)

    Q_PROPERTY(QString cropMode READ cropMode NOTIFY changed)
    Q_PROPERTY(bool mirrorPreview READ mirrorPreview NOTIFY changed)
    Q_PROPERTY(QPointF cropPosition READ cropPosition NOTIFY changed)
    Q_PROPERTY(QRectF freeCropRect READ freeCropRect NOTIFY changed)
    Q_PROPERTY(bool cleanPreview READ cleanPreview NOTIFY changed)
    Q_PROPERTY(bool virtualCameraEnabled READ virtualCameraEnabled NOTIFY changed)
    Q_PROPERTY(bool hasFallbackImage READ hasFallbackImage NOTIFY changed)
    Q_PROPERTY(QUrl fallbackImage READ fallbackImage NOTIFY changed)

public:
    explicit ReceiverScreenModel(QObject *parent = nullptr);

    QObject *app() const;
    // Takes the app's controller.
    void setApp(QObject *app);
    SessionController *controller() const { return m_controller; }
    void setController(SessionController *controller);
    QVideoSink *videoSink() const { return m_videoSink; }
    void setVideoSink(QVideoSink *sink);
    LinkTransport transport() const { return m_transport; }
    QString transportName() const;
    void setTransportName(const QString &name);

    bool isUsb() const { return m_transport == LinkTransport::usb; }
    bool isLive() const;
    bool isBusy() const;
    QString phase() const;
    QString statusMessage() const;
    QString statusError() const;
    bool hasPairing() const;
    QString pairingLink() const;
    QString pairingAddress() const;
    bool hasBrowserCode() const;
    bool browserCodeShown() const;
    QString qrCodeText() const;
    QString certificateFingerprint() const;

    QString panelTitle() const;
    QString panelExplanation() const;
    QString usbTileLabel() const;
    QString tokenNote() const;
    QString rememberedWaiting() const
    {
        return PairingPanelTexts(m_controller, isUsb(), browserCodeShown()).rememberedWaiting();
    }
    QString virtualCameraCaption() const;
    bool showUsbPicker() const;
    QStringList usbDeviceLabels() const;
    int usbDeviceIndex() const;
    bool showNetworkPicker() const;
    QVariantList networkDeviceItems() const;
    int networkDeviceIndex() const;
    bool showRetryUsb() const;
    bool retryUsbEnabled() const;
    bool showReconnectPhone() const;

    QString streamQualityLabel() const;
    QVariantList qualityEntries() const;
    QString mirrorTooltip() const;
    QString framingTooltip() const;
    int quarterTurns() const;
    double pictureAspectRatio() const;
    bool hasStream() const;
    QString stalledMessage() const;

    QString cropMode() const;
    bool mirrorPreview() const;
    QPointF cropPosition() const;
    QRectF freeCropRect() const;
    bool cleanPreview() const;
    bool virtualCameraEnabled() const;
    bool hasFallbackImage() const;
    // A file URL of the stored picture; empty without one.
    QUrl fallbackImage() const;

    // Layout rules, by the window's or the body's width.
    // Which code the panel shows; the browser's only while there is one.
    Q_INVOKABLE void showBrowserCode(bool shown);

    Q_INVOKABLE static double qrTileSide(double windowWidth, bool usb);
    Q_INVOKABLE static double stageHeight(double bodyWidth);
    Q_INVOKABLE static QString cropModeLabel(const QString &mode);
    // Where a snack bar of `bar` size goes in an `area` (the window): centred
    // near the bottom edge, or, when it would cover `avoid` (the stage's
    // toolbar while shown; empty otherwise), just above it.
    Q_INVOKABLE static QPointF snackBarPosition(QSizeF area, QSizeF bar, QRectF avoid);
    static QString usbDeviceLabel(const QString &model, const QString &serial);
    static QString networkDeviceLabel(bool wireless, const QString &name, const QString &address);
    static int quarterTurnsFor(int effectiveRotation);

    // The error snack bar: reports a status's message once. Returns the
    // message to show now, or none; also emits disconnectReported.
    std::optional<QString> reportDisconnect();

    // Where the picture lies in a viewport of `size` under fill framing:
    // its offset as the position and its laid-out size.
    Q_INVOKABLE QRectF coverRect(QSizeF size, QPointF alignment, double aspectRatio) const;

    // Where a click at `point` on a video display of `size` lands in the
    // camera's own picture (0..1, before the display's turn, mirror and
    // framing), as a point; undefined off the picture.
    Q_INVOKABLE QVariant cameraPointAt(QPointF point, QSizeF size) const;

    // The stage's statistics line: resolution, frame rate and, when the
    // camera stamps its frames, capture-to-renderer latency and, when the
    // window knows it (`presentedLatencyMs` not negative), capture to screen.
    // `drawing` names how the window draws the picture, and the frames the
    // window had no time to show are counted.
    Q_INVOKABLE QString statisticsLine(double presentedLatencyMs = -1, const QString &drawing = {}) const;

    Q_INVOKABLE void start();
    Q_INVOKABLE void stop();
    Q_INVOKABLE void setCleanPreview(bool on);
    Q_INVOKABLE void retryUsbConnection();
    Q_INVOKABLE void reconnectReceiver();
    Q_INVOKABLE void refreshNetworkDevices();
    Q_INVOKABLE void selectNetworkDevice(int index);
    Q_INVOKABLE void selectUsbDevice(int index);
    Q_INVOKABLE void setVirtualCameraEnabled(bool on);
    Q_INVOKABLE bool copyPairingLink();
    Q_INVOKABLE void requestQuality(const QString &id);
    Q_INVOKABLE void rotatePreview();
    Q_INVOKABLE void toggleMirror();
    // Emits cropModeApplied once the controller has taken the mode; a name
    // it does not know changes nothing.
    Q_INVOKABLE void setCropMode(const QString &mode);
    // Fill framing: one pointer move of a pan by `delta` pixels.
    Q_INVOKABLE void pan(QSizeF viewport, QPointF delta);
    Q_INVOKABLE void endPan();
    Q_INVOKABLE void resetPan();

Q_SIGNALS:
    void changed();
    void disconnectReported(const QString &message);
    void cropModeApplied();

private:
    void onControllerChanged();
    void pairAgainWhenTheCameraLeft();
    QCoro::Task<> pairAgain();
    void handOverVideoSink();

    QPointer<QObject> m_app;
    QPointer<SessionController> m_controller;
    QPointer<QVideoSink> m_videoSink;
    LinkTransport m_transport = LinkTransport::wifi;
    bool m_appCodeChosen = false;
    std::optional<QString> m_lastReportedMessage;
    // Whether the last status seen was the camera leaving; a new pairing
    // link is made once each time it does.
    bool m_cameraLeft = false;
    QMetaObject::Connection m_controllerConnection;
    QMetaObject::Connection m_streamConnection;
};
