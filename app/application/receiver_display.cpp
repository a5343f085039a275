// SPDX-License-Identifier: MIT
#include "application/receiver_display.h"

#include "application/receiver_display_listener.h"
#include "application/settings_keys.h"
#include "core/utils/run_detached.h"
#include "data/platform/settings_error.h"
#include "data/platform/settings_store.h"
#include "data/services/usb/usb_bridge.h"
#include "data/services/virtual_camera_service.h"
#include "domain/models/orientation_mode.h"

#include <QPointer>
#include <QStringList>

#include <algorithm>

namespace {

// Each step of "Rotate camera" turns the picture a further 90 degrees; from
// "auto" (or a mode it does not know) the first step is a quarter turn.
OrientationMode nextInRotation(std::optional<OrientationMode> mode)
{
    // Four steps come back to the start: portrait, landscape, reversePortrait, reverseLandscape,
    // portrait. Once a mode is known, this cycle does not lead back to automatic.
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
    // Only automatic breaks out to here. There is no default label, so a compiler that checks
    // switches over enums can point out a mode added later.
    return OrientationMode::landscape;
}

// Wide enough that a sum of two stored ints cannot overflow.
int euclideanDegrees(long long degrees)
{
    // In C++ the remainder keeps the dividend's sign, so one modulo is not enough: -90 % 360 is
    // -90, adding 360 gives 270, and the outer modulo keeps it. For 90 the sum is 450, which the
    // outer modulo brings back to 90.
    return static_cast<int>(((degrees % 360) + 360) % 360);
}

} // namespace

// All four are kept as references, so they must outlive this object. The listener is not called
// here, which matters because its owner is itself still being built at this point.
ReceiverDisplay::ReceiverDisplay(
    SettingsStore &store, VirtualCameraService &virtualCamera, UsbBridge &usbBridge, ReceiverDisplayListener &listener)
    : m_store(store), m_virtualCamera(virtualCamera), m_usbBridge(usbBridge), m_listener(listener)
{
}

QString ReceiverDisplay::deviceKey(const QString &key) const
{
    // The serial is asked for on each call, so the same name maps to another key once another
    // phone is selected. A method that needs several keys for one phone has to build them before
    // it waits.
    const QString serial = m_listener.displayDeviceSerial();
    if (!serial.isEmpty())
        return SettingsKeys::devicePrefix + serial + QLatin1Char('.') + key;
    return key;
}

void ReceiverDisplay::changed()
{
    m_listener.onDisplayChanged();
}

int ReceiverDisplay::effectiveRotation() const
{
    // The cast comes before the addition, so the sum is made in the wider type; load() takes
    // m_rotation from the store without limiting it. A source turn of 270 with a user turn of 180
    // gives 450, which becomes 90.
    return euclideanDegrees(static_cast<long long>(m_sourceRotation) + m_rotation);
}

QCoro::Task<> ReceiverDisplay::migrateManualRotation()
{
    if (m_store.getBool(SettingsKeys::sourceRotationAware).value_or(false))
        co_return;
    // A store that cannot be written keeps them and tries again at the next
    // start.
    try {
        const QStringList keys = m_store.keys();
        for (const QString &key : keys) {
            // Matches the global key exactly, or a phone's key by its ending, since deviceKey()
            // puts a dot before the name. The dot keeps out a key that merely ends in the same
            // letters.
            if (key == SettingsKeys::rotation || key == SettingsKeys::orientationMode
                || key.endsWith(QLatin1Char('.') + SettingsKeys::rotation)
                || key.endsWith(QLatin1Char('.') + SettingsKeys::orientationMode))
                co_await m_store.remove(key);
        }
        // The marker is written last: if a removal throws, it stays unset and the whole sweep runs
        // again at the next start.
        co_await m_store.setBool(SettingsKeys::sourceRotationAware, true);
    } catch (const SettingsError &) {
        // Logged by the store; start-up goes on with what it could read.
    }
}

QCoro::Task<> ReceiverDisplay::handOver()
{
    // A coroutine may resume after this object is destroyed. QPointer turns null when that
    // happens, so it is tested after a wait and before a member is touched again; the other guards
    // in this class work the same way.
    QPointer<ReceiverDisplay> guard(this);
    co_await m_usbBridge.setVideoGravity(m_fillScreen);
    if (guard)
        co_await sendPicture();
}

QCoro::Task<> ReceiverDisplay::sendPicture()
{
    QPointer<ReceiverDisplay> guard(this);
    // Each value is read when its own step runs, not copied up front. A mirror or framing change
    // made during an earlier wait therefore goes out in its newest form.
    co_await m_virtualCamera.setRotation(effectiveRotation());
    if (!guard)
        co_return;
    co_await m_virtualCamera.setMirror(m_mirrorPreview);
    if (!guard)
        co_return;
    co_await m_virtualCamera.setCropMode(m_cropMode);
    if (!guard)
        co_return;
    co_await m_virtualCamera.setCropGeometry(m_cropPosition, m_freeCropRect);
}

// Reads the global keys only, without waiting, sending or reporting. handOver() passes the values
// on, and restoreDevicePreferences() later falls back on those still in memory where a phone has
// none of its own.
void ReceiverDisplay::load()
{
    m_mirrorPreview = m_store.getBool(SettingsKeys::mirrorPreview).value_or(false);
    // Here the turn is the stored number itself, while restoreDevicePreferences() derives it from
    // the orientation mode.
    m_rotation = m_store.getInt(SettingsKeys::rotation).value_or(0);
    m_orientationMode = m_store.getString(SettingsKeys::orientationMode).value_or(QStringLiteral("auto"));
    m_fillScreen = m_store.getBool(SettingsKeys::fillScreen).value_or(false);
    // Without a known framing, the stored fill switch decides, as it does
    // the phone's video gravity.
    m_cropMode = cropModeFromName(m_store.getString(SettingsKeys::cropMode).value_or(QString()))
                     .value_or(m_fillScreen ? CropMode::fill : CropMode::fit);
    m_cropPosition = QPointF(m_store.getDouble(SettingsKeys::cropPositionX).value_or(0.0),
        m_store.getDouble(SettingsKeys::cropPositionY).value_or(0.0));
    const double left = m_store.getDouble(SettingsKeys::freeCropX).value_or(0.0);
    const double top = m_store.getDouble(SettingsKeys::freeCropY).value_or(0.0);
    const double width = m_store.getDouble(SettingsKeys::freeCropWidth).value_or(1.0);
    const double height = m_store.getDouble(SettingsKeys::freeCropHeight).value_or(1.0);
    // The store holds width and height, not the far corner: a left of 0.25 and a width of 0.5 put
    // the right edge at 0.75. With nothing stored, the rectangle covers the whole stage.
    m_freeCropRect = QRectF(QPointF(left, top), QPointF(left + width, top + height));
}

void ReceiverDisplay::setSourceRotation(int degrees)
{
    const int normalised = euclideanDegrees(degrees);
    // Compared after normalising, so -90 following 270 counts as no change and neither turns the
    // virtual camera nor redraws the screens.
    if (normalised == m_sourceRotation)
        return;
    m_sourceRotation = normalised;
    runDetached(m_virtualCamera.setRotation(effectiveRotation()), "turning the virtual camera");
    changed();
}

void ReceiverDisplay::setSourceSize(int width, int height)
{
    // The last good size stays, 16 by 9 at first, so both sides remain above zero for whoever
    // divides by them. Nothing is reported from here; the caller notifies.
    if (width <= 0 || height <= 0)
        return;
    m_sourceWidth = width;
    m_sourceHeight = height;
}

QCoro::Task<> ReceiverDisplay::setOrientationMode(QString mode)
{
    // An unknown name is dropped before anything changes, unlike unknown text that comes from the
    // store, which is kept.
    const std::optional<OrientationMode> known = orientationModeFromName(mode);
    if (!known)
        co_return;
    QPointer<ReceiverDisplay> guard(this);
    m_orientationMode = mode;
    // Mode and turn change together before the first wait, so a redraw in between sees a matching
    // pair.
    m_rotation = orientationModeRotation(*known);
    co_await saveOrientationMode(mode);
    if (!guard)
        co_return;
    // The turn is worked out after the save, so a source rotation that arrived meanwhile is
    // included.
    co_await m_virtualCamera.setRotation(effectiveRotation());
    if (guard)
        changed();
}

QCoro::Task<> ReceiverDisplay::saveOrientationMode(QString mode)
{
    // The global copy follows too, so a phone never seen before starts from
    // the orientation last chosen for any phone.
    SettingsStore &store = m_store;
    // The turn, both keys and the store reference are taken before the first wait. The four writes
    // then need nothing from this object, describe one choice and go to one phone, even if another
    // is selected meanwhile. With no phone selected, both pairs of keys are the same.
    const int rotation = m_rotation;
    const QString modeKey = deviceKey(SettingsKeys::orientationMode);
    const QString rotationKey = deviceKey(SettingsKeys::rotation);
    co_await store.setString(modeKey, mode);
    co_await store.setInt(rotationKey, rotation);
    co_await store.setString(SettingsKeys::orientationMode, mode);
    co_await store.setInt(SettingsKeys::rotation, rotation);
}

QCoro::Task<> ReceiverDisplay::rotatePreview()
{
    const QString next = orientationModeName(nextInRotation(orientationModeFromName(m_orientationMode)));
    co_await setOrientationMode(next);
}

QCoro::Task<> ReceiverDisplay::setMirrorPreview(bool mirror)
{
    QPointer<ReceiverDisplay> guard(this);
    m_mirrorPreview = mirror;
    // Only the current phone's key is written; the global value changes just when no phone is
    // selected.
    co_await m_store.setBool(deviceKey(SettingsKeys::mirrorPreview), mirror);
    if (!guard)
        co_return;
    co_await m_virtualCamera.setMirror(mirror);
    if (guard)
        changed();
}

QCoro::Task<> ReceiverDisplay::setCropMode(CropMode mode)
{
    QPointer<ReceiverDisplay> guard(this);
    m_cropMode = mode;
    // Every mode but fit counts as filling. The flag is derived here so that it cannot disagree
    // with the mode, and the local copy below keeps the saved and the sent value the same across
    // the waits.
    m_fillScreen = mode != CropMode::fit;
    const bool fill = m_fillScreen;
    SettingsStore &store = m_store;
    co_await store.setString(deviceKey(SettingsKeys::cropMode), cropModeName(mode));
    if (!guard)
        co_return;
    co_await store.setBool(deviceKey(SettingsKeys::fillScreen), fill);
    if (!guard)
        co_return;
    co_await m_usbBridge.setVideoGravity(fill);
    if (!guard)
        co_return;
    co_await m_virtualCamera.setCropMode(mode);
    if (guard)
        changed();
}

void ReceiverDisplay::updateCropPosition(QPointF position)
{
    // Each axis is limited on its own: a pan to (1.4, -0.2) is held as (1.0, -0.2). Nothing is
    // stored here, as saveCropPosition() does that once the gesture ends.
    m_cropPosition = QPointF(std::clamp(position.x(), -1.0, 1.0), std::clamp(position.y(), -1.0, 1.0));
    // The virtual camera follows the pan as it happens, not at its end.
    runDetached(m_virtualCamera.setCropGeometry(m_cropPosition, m_freeCropRect), "framing the virtual camera");
    changed();
}

QCoro::Task<> ReceiverDisplay::saveCropPosition()
{
    SettingsStore &store = m_store;
    // Both writes start before either is awaited: one store pass per gesture.
    QCoro::Task<> x = store.setDouble(deviceKey(SettingsKeys::cropPositionX), m_cropPosition.x());
    QCoro::Task<> y = store.setDouble(deviceKey(SettingsKeys::cropPositionY), m_cropPosition.y());
    co_await x;
    co_await y;
}

QCoro::Task<> ReceiverDisplay::resetCropPosition()
{
    // Must come first: saveCropPosition() stores whatever is in memory, which is now the middle
    // position.
    updateCropPosition(QPointF(0, 0));
    co_await saveCropPosition();
}

void ReceiverDisplay::updateFreeCropRect(QRectF rect)
{
    // Each bound is limited by the one before it, so the rectangle is never
    // inverted; it may be empty, and the overlay keeps its own minimum size.
    const double left = std::clamp(rect.left(), 0.0, 1.0);
    const double top = std::clamp(rect.top(), 0.0, 1.0);
    // The lower limit is the left edge already found: with left at 0.6 and right at 0.4, right
    // becomes 0.6 and the width 0. The same order keeps std::clamp valid, since its lower limit
    // may not exceed the upper.
    const double right = std::clamp(rect.right(), left, 1.0);
    const double bottom = std::clamp(rect.bottom(), top, 1.0);
    m_freeCropRect = QRectF(QPointF(left, top), QPointF(right, bottom));
    runDetached(m_virtualCamera.setCropGeometry(m_cropPosition, m_freeCropRect), "framing the virtual camera");
    changed();
}

QCoro::Task<> ReceiverDisplay::saveFreeCropRect()
{
    SettingsStore &store = m_store;
    // One copy feeds all four writes, so the stored numbers belong to the same rectangle. Width
    // and height are saved rather than the far corner, as load() expects.
    const QRectF rect = m_freeCropRect;
    QCoro::Task<> x = store.setDouble(deviceKey(SettingsKeys::freeCropX), rect.left());
    QCoro::Task<> y = store.setDouble(deviceKey(SettingsKeys::freeCropY), rect.top());
    QCoro::Task<> width = store.setDouble(deviceKey(SettingsKeys::freeCropWidth), rect.width());
    QCoro::Task<> height = store.setDouble(deviceKey(SettingsKeys::freeCropHeight), rect.height());
    co_await x;
    co_await y;
    co_await width;
    co_await height;
}

void ReceiverDisplay::setCleanPreview(bool on)
{
    // Held in memory only: it is neither stored nor sent to the virtual camera, and each call
    // reports, even with an unchanged value.
    m_cleanPreview = on;
    changed();
}

QCoro::Task<> ReceiverDisplay::restoreDevicePreferences()
{
    QPointer<ReceiverDisplay> guard(this);
    const SettingsStore &store = m_store;
    // Stored orientation text is kept as it stands and turns by 0 when
    // unknown; an unknown crop mode frames as "fill".
    m_orientationMode = store.getString(deviceKey(SettingsKeys::orientationMode))
                            .value_or(store.getString(SettingsKeys::orientationMode).value_or(QStringLiteral("auto")));
    // Derived from the mode just read, so a stored turn that disagrees with its mode has no effect
    // here.
    m_rotation
        = orientationModeRotation(orientationModeFromName(m_orientationMode).value_or(OrientationMode::automatic));
    m_mirrorPreview = store.getBool(deviceKey(SettingsKeys::mirrorPreview)).value_or(m_mirrorPreview);
    // A phone with no stored mode leaves the current one in place; only a stored name that is not
    // known becomes fill.
    if (const std::optional<QString> crop = store.getString(deviceKey(SettingsKeys::cropMode)))
        m_cropMode = cropModeFromName(*crop).value_or(CropMode::fill);
    // Follows the mode; the stored fill switch is not consulted here.
    m_fillScreen = m_cropMode != CropMode::fit;
    m_cropPosition = QPointF(store.getDouble(deviceKey(SettingsKeys::cropPositionX)).value_or(m_cropPosition.x()),
        store.getDouble(deviceKey(SettingsKeys::cropPositionY)).value_or(m_cropPosition.y()));
    const double left = store.getDouble(deviceKey(SettingsKeys::freeCropX)).value_or(m_freeCropRect.left());
    const double top = store.getDouble(deviceKey(SettingsKeys::freeCropY)).value_or(m_freeCropRect.top());
    const double width = store.getDouble(deviceKey(SettingsKeys::freeCropWidth)).value_or(m_freeCropRect.width());
    const double height = store.getDouble(deviceKey(SettingsKeys::freeCropHeight)).value_or(m_freeCropRect.height());
    m_freeCropRect = QRectF(QPointF(left, top), QPointF(left + width, top + height));

    // Everything above is in memory before this first wait, so a redraw during it does not mix one
    // phone's values with another's.
    co_await sendPicture();
    if (guard)
        changed();
}
