// SPDX-License-Identifier: MIT
#pragma once

#include "domain/models/crop_mode.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QString>

class ReceiverDisplayListener;
class SettingsStore;
class UsbBridge;
class VirtualCameraService;

// How the receiver presents the picture: orientation, mirroring, framing and
// clean preview, stored per phone once one has been selected, and handed to
// the virtual camera and the phone's video gravity as they change. Every
// change is in memory before its first wait, then saved, then reported.
class ReceiverDisplay : public QObject {
public:
    ReceiverDisplay(SettingsStore &store, VirtualCameraService &virtualCamera, UsbBridge &usbBridge,
        ReceiverDisplayListener &listener);

    // Start-up: earlier versions stored a manual rotation that double-turns
    // a picture now that phones report their own; it is dropped once.
    QCoro::Task<> migrateManualRotation();
    // Start-up: the settings every phone starts from.
    void load();
    // Start-up: hands the loaded picture values (turn, mirror, framing) to
    // the virtual camera, and the fill choice to the USB half.
    QCoro::Task<> handOver();
    // A phone was selected or connected: its own settings, where it has any.
    QCoro::Task<> restoreDevicePreferences();

    QCoro::Task<> setOrientationMode(QString mode);
    QCoro::Task<> rotatePreview();
    QCoro::Task<> setMirrorPreview(bool mirror);
    QCoro::Task<> setCropMode(CropMode mode);
    // Fill framing: a pan moves the picture, and is saved when it ends.
    void updateCropPosition(QPointF position);
    QCoro::Task<> saveCropPosition();
    QCoro::Task<> resetCropPosition();
    void updateFreeCropRect(QRectF rect);
    QCoro::Task<> saveFreeCropRect();
    void setCleanPreview(bool on);
    // The session ended: clean preview goes, without a report of its own
    // (the session's end reports it).
    void endSession() { m_cleanPreview = false; }
    // The phone's own turn, in degrees of any sign.
    void setSourceRotation(int degrees);
    // The size of the picture that arrives; sizes without area are ignored.
    void setSourceSize(int width, int height);

    // Stored text is kept as it stands: an unknown mode turns by 0.
    const QString &orientationMode() const { return m_orientationMode; }
    int rotation() const { return m_rotation; }
    int sourceRotation() const { return m_sourceRotation; }
    // What the picture is turned by: source and user rotation together, 0..359.
    int effectiveRotation() const;
    bool mirrorPreview() const { return m_mirrorPreview; }
    CropMode cropMode() const { return m_cropMode; }
    bool fillScreen() const { return m_fillScreen; }
    QPointF cropPosition() const { return m_cropPosition; }
    // Held as left, top, right and bottom, in fractions of the stage.
    QRectF freeCropRect() const { return m_freeCropRect; }
    bool cleanPreview() const { return m_cleanPreview; }
    double sourceWidth() const { return m_sourceWidth; }
    double sourceHeight() const { return m_sourceHeight; }

private:
    // The picture's turn, mirror and framing, to the virtual camera.
    QCoro::Task<> sendPicture();
    QString deviceKey(const QString &key) const;
    QCoro::Task<> saveOrientationMode(QString mode);
    void changed();

    SettingsStore &m_store;
    VirtualCameraService &m_virtualCamera;
    UsbBridge &m_usbBridge;
    ReceiverDisplayListener &m_listener;

    QString m_orientationMode = QStringLiteral("auto");
    int m_rotation = 0;
    int m_sourceRotation = 0;
    bool m_mirrorPreview = false;
    CropMode m_cropMode = CropMode::fit;
    bool m_fillScreen = false;
    QPointF m_cropPosition;
    QRectF m_freeCropRect { QPointF(0, 0), QPointF(1, 1) };
    bool m_cleanPreview = false;
    double m_sourceWidth = 16;
    double m_sourceHeight = 9;
};
