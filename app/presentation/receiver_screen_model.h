// SPDX-License-Identifier: MIT
#pragma once

#include "domain/models/link_transport.h"

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <optional>

class SessionController;

// What the receiver screen shows, decided from the controller's state, and
// the actions it hands to the controller. The QML lays this out; every rule
// of the screen (texts, presence of controls, sizes, framing geometry) is
// here so it can be tested without a window. Actions are started, never
// awaited: their results come back as controller state.
class ReceiverScreenModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(SessionController *controller READ controller WRITE setController NOTIFY changed)
    Q_PROPERTY(QString transport READ transportName WRITE setTransportName NOTIFY changed)

    Q_PROPERTY(bool usb READ isUsb NOTIFY changed)
    Q_PROPERTY(bool live READ isLive NOTIFY changed)
    Q_PROPERTY(bool busy READ isBusy NOTIFY changed)
    Q_PROPERTY(QString phase READ phase NOTIFY changed)
    Q_PROPERTY(QString statusMessage READ statusMessage NOTIFY changed)
    Q_PROPERTY(QString statusError READ statusError NOTIFY changed)
    Q_PROPERTY(bool hasPairing READ hasPairing NOTIFY changed)
    Q_PROPERTY(QString pairingLink READ pairingLink NOTIFY changed)
    Q_PROPERTY(QString pairingAddress READ pairingAddress NOTIFY changed)

    Q_PROPERTY(QString panelTitle READ panelTitle NOTIFY changed)
    Q_PROPERTY(QString panelExplanation READ panelExplanation NOTIFY changed)
    Q_PROPERTY(QString usbTileLabel READ usbTileLabel NOTIFY changed)
    Q_PROPERTY(QString tokenNote READ tokenNote NOTIFY changed)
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

public:
    explicit ReceiverScreenModel(QObject *parent = nullptr);

    SessionController *controller() const { return m_controller; }
    void setController(SessionController *controller);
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

    QString panelTitle() const;
    QString panelExplanation() const;
    QString usbTileLabel() const;
    QString tokenNote() const;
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

    // Layout rules, by the window's or the body's width.
    Q_INVOKABLE static double qrTileSide(double windowWidth, bool usb);
    Q_INVOKABLE static double stageHeight(double bodyWidth);
    Q_INVOKABLE static QString cropModeLabel(const QString &mode);
    // Where a snack bar of `bar` size goes in an `area` (the window): centred
    // near the bottom edge, or, when it would cover `avoid` (the stage's
    // toolbar while shown; empty otherwise), just above it.
    Q_INVOKABLE static QPointF snackBarPosition(QSizeF area, QSizeF bar, QRectF avoid);
    static QString modelLabel(const QString &model);
    static QString usbDeviceLabel(const QString &model, const QString &serial);
    static QString networkDeviceLabel(bool wireless, const QString &name, const QString &address);
    static int quarterTurnsFor(int effectiveRotation);

    // The error snack bar: reports a status's message once. Returns the
    // message to show now, or none; also emits disconnectReported.
    std::optional<QString> reportDisconnect();

    // Where the picture lies in a viewport of `size` under fill framing:
    // its offset as the position and its laid-out size.
    Q_INVOKABLE QRectF coverRect(QSizeF size, QPointF alignment, double aspectRatio) const;

    // The stage's statistics line: resolution, frame rate and, when the
    // camera stamps its frames, capture-to-renderer latency and, when the
    // window knows it (`presentedLatencyMs` not negative), capture to screen.
    Q_INVOKABLE QString statisticsLine(double presentedLatencyMs = -1) const;

    Q_INVOKABLE void start();
    Q_INVOKABLE void stop();
    Q_INVOKABLE void setCleanPreview(bool on);
    Q_INVOKABLE void retryUsbConnection();
    Q_INVOKABLE void refreshNetworkDevices();
    Q_INVOKABLE void selectNetworkDevice(int index);
    Q_INVOKABLE void selectUsbDevice(int index);
    Q_INVOKABLE void setVirtualCameraEnabled(bool on);
    Q_INVOKABLE bool copyPairingLink();
    Q_INVOKABLE void requestQuality(const QString &id);
    Q_INVOKABLE void rotatePreview();
    Q_INVOKABLE void toggleMirror();
    // Emits cropModeApplied once the controller has taken the mode.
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

    QPointer<SessionController> m_controller;
    LinkTransport m_transport = LinkTransport::wifi;
    std::optional<QString> m_lastReportedMessage;
    QMetaObject::Connection m_controllerConnection;
    QMetaObject::Connection m_streamConnection;
};
