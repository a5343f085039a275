// SPDX-License-Identifier: MIT
// How the receiver presents the picture: orientation, mirroring, framing and
// clean preview, stored per phone once one has been selected.
#include "application/session_controller.h"

#include "application/settings_keys.h"
#include "data/platform/settings_store.h"
#include "data/services/usb/usb_bridge_service.h"
#include "data/services/virtual_camera_service.h"
#include "domain/models/orientation_mode.h"

#include <QPointer>

#include <algorithm>

namespace {

// Each step of "Rotate camera" turns the picture a further 90 degrees; from
// "auto" (or a mode it does not know) the first step is a quarter turn.
OrientationMode nextInRotation(std::optional<OrientationMode> mode)
{
    // An empty value counts as automatic, which leaves the switch and gives landscape. From
    // portrait the cycle runs landscape, reversePortrait, reverseLandscape and back to portrait,
    // so stepping never returns to automatic.
    switch (mode.value_or(OrientationMode::automatic)) {
    case OrientationMode::portrait:
        return OrientationMode::landscape;
    case OrientationMode::landscape:
        return OrientationMode::reversePortrait;
    case OrientationMode::reversePortrait:
        return OrientationMode::reverseLandscape;
    case OrientationMode::reverseLandscape:
        return OrientationMode::portrait;
    case OrientationMode::automatic:
        break;
    }
    return OrientationMode::landscape;
}

} // namespace

// Forms the settings key for the selected phone as prefix, serial, dot, key. With no phone
// selected, or one whose serial is empty, the plain key is returned, so reads and writes then go
// to the global entry.
QString SessionController::devicePreferenceKey(const QString &key) const
{
    if (m_selectedUsbDevice && !m_selectedUsbDevice->serial().isEmpty())
        return SettingsKeys::devicePrefix + m_selectedUsbDevice->serial() + QLatin1Char('.') + key;
    return key;
}

// An unknown name returns before anything changes, so neither memory nor the store takes it from
// here. Known modes update memory first, then the store, then the virtual camera, and listeners
// are told last.
QCoro::Task<> SessionController::setOrientationMode(QString mode)
{
    const std::optional<OrientationMode> known = orientationModeFromName(mode);
    if (!known)
        co_return;
    // The controller can be destroyed while an await is suspended; the guard then turns null, and
    // each later use of a member has to check it first.
    QPointer<SessionController> guard(this);
    m_orientationMode = mode;
    m_rotation = orientationModeRotation(*known);
    co_await saveOrientationMode(mode);
    if (!guard)
        co_return;
    // The rotation is worked out after the save, so a mode chosen while the save was pending is
    // the one sent.
    co_await m_services.virtualCamera->setRotation(effectiveRotation());
    if (guard)
        notify();
}

QCoro::Task<> SessionController::saveOrientationMode(QString mode)
{
    // The global copy follows too, so a phone never seen before starts from
    // the orientation last chosen for any phone.
    SettingsStore &store = *m_services.settings;
    // The rotation and both keys are fixed before the first await. Selecting another phone midway
    // cannot split the pair between two phones, and no member is touched after a suspension, so no
    // guard is needed.
    const int rotation = m_rotation;
    const QString modeKey = devicePreferenceKey(SettingsKeys::orientationMode);
    const QString rotationKey = devicePreferenceKey(SettingsKeys::rotation);
    co_await store.setString(modeKey, mode);
    co_await store.setInt(rotationKey, rotation);
    co_await store.setString(SettingsKeys::orientationMode, mode);
    co_await store.setInt(SettingsKeys::rotation, rotation);
}

QCoro::Task<> SessionController::rotatePreview()
{
    // The next step is computed from the stored name, and setOrientationMode does the saving and
    // applying, so a rotation is kept just like a mode picked directly.
    const QString next = orientationModeName(nextInRotation(orientationModeFromName(m_orientationMode)));
    co_await setOrientationMode(next);
}

QCoro::Task<> SessionController::setMirrorPreview(bool mirror)
{
    QPointer<SessionController> guard(this);
    m_mirrorPreview = mirror;
    co_await m_services.settings->setBool(devicePreferenceKey(SettingsKeys::mirrorPreview), mirror);
    if (!guard)
        co_return;
    co_await m_services.virtualCamera->setMirror(mirror);
    if (guard)
        notify();
}

QCoro::Task<> SessionController::setCropMode(CropMode mode)
{
    QPointer<SessionController> guard(this);
    m_cropMode = mode;
    // Derived from the crop mode: fit gives false and every other mode gives true. The two must
    // change together.
    m_fillScreen = mode != CropMode::fit;
    // A local copy keeps this call's value for the store and the phone, even if another call
    // changes the member between awaits.
    const bool fill = m_fillScreen;
    SettingsStore &store = *m_services.settings;
    co_await store.setString(devicePreferenceKey(SettingsKeys::cropMode), cropModeName(mode));
    if (!guard)
        co_return;
    // Building the key reads the selected phone from the controller, which is why the guard is
    // checked before this step too.
    co_await store.setBool(devicePreferenceKey(SettingsKeys::fillScreen), fill);
    if (!guard)
        co_return;
    co_await m_services.usbBridge->setVideoGravity(fill);
    if (!guard)
        co_return;
    co_await m_services.virtualCamera->setCropMode(mode);
    if (guard)
        notify();
}

void SessionController::updateCropPosition(QPointF position)
{
    // Each axis is held within -1 to 1, with 0 as the centre: (1.7, -0.4) becomes (1.0, -0.4).
    // Only memory changes here; saveCropPosition writes the result, so a drag can update often and
    // save once.
    m_cropPosition = QPointF(std::clamp(position.x(), -1.0, 1.0), std::clamp(position.y(), -1.0, 1.0));
    notify();
}

QCoro::Task<> SessionController::saveCropPosition()
{
    SettingsStore &store = *m_services.settings;
    // Both writes start before either is awaited: one store pass per gesture.
    QCoro::Task<> x = store.setDouble(devicePreferenceKey(SettingsKeys::cropPositionX), m_cropPosition.x());
    QCoro::Task<> y = store.setDouble(devicePreferenceKey(SettingsKeys::cropPositionY), m_cropPosition.y());
    co_await x;
    co_await y;
}

QCoro::Task<> SessionController::resetCropPosition()
{
    // The picture is recentred and listeners told at once; the store follows.
    updateCropPosition(QPointF(0, 0));
    co_await saveCropPosition();
}

void SessionController::updateFreeCropRect(QRectF rect)
{
    // Each bound is limited by the one before it, so the rectangle is never
    // inverted; it may be empty, and the overlay keeps its own minimum size.
    const double left = std::clamp(rect.left(), 0.0, 1.0);
    const double top = std::clamp(rect.top(), 0.0, 1.0);
    // std::clamp needs its lower bound not to exceed the upper, which holds because left is
    // already at most 1. A rectangle from 0.6 to 0.4 gets right = 0.6, hence width 0.
    const double right = std::clamp(rect.right(), left, 1.0);
    const double bottom = std::clamp(rect.bottom(), top, 1.0);
    m_freeCropRect = QRectF(QPointF(left, top), QPointF(right, bottom));
    notify();
}

QCoro::Task<> SessionController::saveFreeCropRect()
{
    SettingsStore &store = *m_services.settings;
    // One copy supplies all four values, and nothing of the controller is used after the first
    // await.
    const QRectF rect = m_freeCropRect;
    QCoro::Task<> x = store.setDouble(devicePreferenceKey(SettingsKeys::freeCropX), rect.left());
    QCoro::Task<> y = store.setDouble(devicePreferenceKey(SettingsKeys::freeCropY), rect.top());
    QCoro::Task<> width = store.setDouble(devicePreferenceKey(SettingsKeys::freeCropWidth), rect.width());
    QCoro::Task<> height = store.setDouble(devicePreferenceKey(SettingsKeys::freeCropHeight), rect.height());
    co_await x;
    co_await y;
    co_await width;
    co_await height;
}

void SessionController::setCleanPreview(bool on)
{
    // Held in memory only: no settings key is written here, and restoreDeviceDisplayPreferences
    // reads none for it.
    m_cleanPreview = on;
    notify();
}

// Reads all values into memory before the first await, then passes rotation and mirroring to the
// virtual camera. Orientation falls back to the global entry and then to "auto"; the other
// settings keep their current value when the phone has none stored.
QCoro::Task<> SessionController::restoreDeviceDisplayPreferences()
{
    QPointer<SessionController> guard(this);
    const SettingsStore &store = *m_services.settings;
    // Stored orientation text is kept as it stands and turns by 0 when
    // unknown; an unknown crop mode frames as "fill".
    m_orientationMode = store.getString(devicePreferenceKey(SettingsKeys::orientationMode))
                            .value_or(store.getString(SettingsKeys::orientationMode).value_or(QStringLiteral("auto")));
    m_rotation
        = orientationModeRotation(orientationModeFromName(m_orientationMode).value_or(OrientationMode::automatic));
    m_mirrorPreview = store.getBool(devicePreferenceKey(SettingsKeys::mirrorPreview)).value_or(m_mirrorPreview);
    if (const std::optional<QString> crop = store.getString(devicePreferenceKey(SettingsKeys::cropMode)))
        m_cropMode = cropModeFromName(*crop).value_or(CropMode::fill);
    // Recomputed from the crop mode instead of read from its own key, so the two agree after a
    // restore.
    m_fillScreen = m_cropMode != CropMode::fit;
    m_cropPosition
        = QPointF(store.getDouble(devicePreferenceKey(SettingsKeys::cropPositionX)).value_or(m_cropPosition.x()),
            store.getDouble(devicePreferenceKey(SettingsKeys::cropPositionY)).value_or(m_cropPosition.y()));
    // The four parts are read into locals first, because their fallbacks come from the rectangle
    // that is replaced below.
    const double left = store.getDouble(devicePreferenceKey(SettingsKeys::freeCropX)).value_or(m_freeCropRect.left());
    const double top = store.getDouble(devicePreferenceKey(SettingsKeys::freeCropY)).value_or(m_freeCropRect.top());
    const double width
        = store.getDouble(devicePreferenceKey(SettingsKeys::freeCropWidth)).value_or(m_freeCropRect.width());
    const double height
        = store.getDouble(devicePreferenceKey(SettingsKeys::freeCropHeight)).value_or(m_freeCropRect.height());
    // Width and height are stored, so the far corner is rebuilt by adding: left 0.25 and width 0.5
    // give right 0.75.
    m_freeCropRect = QRectF(QPointF(left, top), QPointF(left + width, top + height));

    co_await m_services.virtualCamera->setRotation(effectiveRotation());
    if (!guard)
        co_return;
    co_await m_services.virtualCamera->setMirror(m_mirrorPreview);
    if (guard)
        notify();
}
