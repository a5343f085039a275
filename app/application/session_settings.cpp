// SPDX-License-Identifier: MIT
#include "application/session_settings.h"

#include "application/session_settings_listener.h"
#include "application/settings_keys.h"
#include "data/platform/settings_error.h"
#include "data/platform/settings_store.h"
#include "data/services/fallback_image_service.h"
#include "data/services/virtual_camera_service.h"
#include "domain/errors/kestrova_error.h"

#include <QDebug>
#include <QFileInfo>
#include <QPointer>

// Holds the user's choices in memory and keeps the store in step with them. `load` fills the
// fields, with a default for whatever is missing, and must finish before `startVirtualCamera`,
// which acts on the flags it read. Plain setters change their field and then pass through
// `saveBool` or `saveText`, which write the value and tell the listener. The virtual camera and
// microphone setters ask the service first and record its answer. Coroutines that use members
// after a wait hold a QPointer to this object and stop once it is gone.
SessionSettings::SessionSettings(SettingsStore &store, VirtualCameraService &virtualCamera,
    FallbackImageService &fallbackImages, SessionSettingsListener &listener, LinkRole defaultRole)
    : m_store(store),
      m_virtualCamera(virtualCamera),
      m_fallbackImages(fallbackImages),
      m_listener(listener),
      m_defaultRole(defaultRole),
      m_preferredRole(defaultRole)
{
}

QCoro::Task<> SessionSettings::load()
{
    m_sendVideoEnabled = m_store.getBool(SettingsKeys::sendVideoEnabled).value_or(false);
    m_receiveVideoEnabled = m_store.getBool(SettingsKeys::receiveVideoEnabled).value_or(true);
    m_audioEnabled = m_store.getBool(SettingsKeys::audioEnabled).value_or(true);
    m_useFrontCamera = m_store.getBool(SettingsKeys::useFrontCamera).value_or(false);
    m_keepScreenOn = m_store.getBool(SettingsKeys::keepScreenOn).value_or(true);
    const std::optional<QString> transport = m_store.getString(SettingsKeys::defaultTransport);
    // A missing entry and a name that is not recognised both come out as an empty optional here,
    // so either gives Wi-Fi. The role below works the same way, with the host's default.
    m_defaultTransport = (transport ? linkTransportFromName(*transport) : std::nullopt).value_or(LinkTransport::wifi);
    const std::optional<QString> role = m_store.getString(SettingsKeys::preferredRole);
    m_preferredRole = (role ? linkRoleFromName(*role) : std::nullopt).value_or(m_defaultRole);
    m_launchDirectly = m_store.getBool(SettingsKeys::launchDirectly).value_or(false);
    m_preferredNetworkInterface = m_store.getString(SettingsKeys::preferredNetworkInterface);
    m_virtualCameraEnabled = m_store.getBool(SettingsKeys::virtualCameraEnabled).value_or(true);
    m_virtualMicrophoneEnabled = m_store.getBool(SettingsKeys::virtualMicrophoneEnabled).value_or(true);

    const std::optional<QString> storedImage = m_store.getString(SettingsKeys::fallbackImagePath);
    // A path that now names a folder counts as gone too, since only a regular file passes.
    if (storedImage && QFileInfo(*storedImage).isFile()) {
        m_fallbackImagePath = storedImage;
    } else if (storedImage) {
        // The field stays empty whether or not the removal works; if it fails, the stale entry is
        // met again at the next start.
        try {
            co_await m_store.remove(SettingsKeys::fallbackImagePath);
        } catch (const SettingsError &) {
            // Logged by the store; start-up goes on with what it could read.
        }
    }
}

QCoro::Task<> SessionSettings::startVirtualCamera()
{
    QPointer<SessionSettings> guard(this);
    // The microphone comes before the camera's early return, so it is switched on even when the
    // virtual camera is off.
    if (m_virtualMicrophoneEnabled) {
        const bool on = co_await m_virtualCamera.setMicrophoneEnabled(true);
        if (!guard)
            co_return;
        // Changed in memory only: the stored value stays true, so the next start asks the host
        // again.
        m_virtualMicrophoneEnabled = on;
    }
    if (!m_virtualCameraEnabled)
        co_return;
    const bool on = co_await m_virtualCamera.setEnabled(true);
    if (!guard || on)
        co_return;
    // Unlike the microphone's, this refusal is also saved, so the next start does not ask for the
    // camera until the user switches it on again.
    m_virtualCameraEnabled = false;
    try {
        co_await m_store.setBool(SettingsKeys::virtualCameraEnabled, false);
    } catch (const KestrovaError &error) {
        qWarning().noquote() << QStringLiteral("Kestrova settings: %1").arg(error.text());
    }
}

// The key and value are taken by value so that they live in the coroutine across the wait. When
// the write throws, the listener is not told and the error goes on to the caller.
QCoro::Task<> SessionSettings::saveBool(QString key, bool value)
{
    QPointer<SessionSettings> guard(this);
    co_await m_store.setBool(key, value);
    if (guard)
        m_listener.onSettingsChanged();
}

QCoro::Task<> SessionSettings::saveText(QString key, QString value)
{
    QPointer<SessionSettings> guard(this);
    co_await m_store.setString(key, value);
    if (guard)
        m_listener.onSettingsChanged();
}

QCoro::Task<> SessionSettings::setSendVideoEnabled(bool value)
{
    // Set before the first wait, so the getter gives the new choice while the write is still under
    // way; the plain setters below keep this order too.
    m_sendVideoEnabled = value;
    co_await saveBool(SettingsKeys::sendVideoEnabled, value);
}

QCoro::Task<> SessionSettings::setReceiveVideoEnabled(bool value)
{
    m_receiveVideoEnabled = value;
    co_await saveBool(SettingsKeys::receiveVideoEnabled, value);
}

QCoro::Task<> SessionSettings::setKeepScreenOn(bool value)
{
    m_keepScreenOn = value;
    co_await saveBool(SettingsKeys::keepScreenOn, value);
}

QCoro::Task<> SessionSettings::setAudioEnabled(bool value)
{
    m_audioEnabled = value;
    co_await saveBool(SettingsKeys::audioEnabled, value);
}

QCoro::Task<> SessionSettings::setUseFrontCamera(bool value)
{
    m_useFrontCamera = value;
    co_await saveBool(SettingsKeys::useFrontCamera, value);
}

QCoro::Task<> SessionSettings::setDefaultTransport(LinkTransport transport)
{
    m_defaultTransport = transport;
    // Stored as a name, which `load` turns back through `linkTransportFromName`.
    co_await saveText(SettingsKeys::defaultTransport, linkTransportName(transport));
}

QCoro::Task<> SessionSettings::setPreferredRole(LinkRole role)
{
    m_preferredRole = role;
    co_await saveText(SettingsKeys::preferredRole, linkRoleName(role));
}

QCoro::Task<> SessionSettings::setLaunchDirectly(bool value)
{
    m_launchDirectly = value;
    co_await saveBool(SettingsKeys::launchDirectly, value);
}

QCoro::Task<> SessionSettings::setPreferredNetworkInterface(QString name)
{
    m_preferredNetworkInterface = name;
    co_await saveText(SettingsKeys::preferredNetworkInterface, name);
}

QCoro::Task<> SessionSettings::setVirtualCameraEnabled(bool value)
{
    QPointer<SessionSettings> guard(this);
    const bool on = co_await m_virtualCamera.setEnabled(value);
    if (!guard)
        co_return;
    // On only when it was both asked for and granted. Asking for true and getting false gives
    // false; asking for false gives false whatever the service answers. The result, not the
    // request, is what gets saved.
    m_virtualCameraEnabled = value && on;
    co_await saveBool(SettingsKeys::virtualCameraEnabled, m_virtualCameraEnabled);
}

QCoro::Task<> SessionSettings::setVirtualMicrophoneEnabled(bool value)
{
    QPointer<SessionSettings> guard(this);
    const bool on = co_await m_virtualCamera.setMicrophoneEnabled(value);
    if (!guard)
        co_return;
    // A refusal here is saved as off, whereas one during `startVirtualCamera` leaves the stored
    // choice alone.
    m_virtualMicrophoneEnabled = value && on;
    co_await saveBool(SettingsKeys::virtualMicrophoneEnabled, m_virtualMicrophoneEnabled);
}

QCoro::Task<> SessionSettings::pickFallbackImage()
{
    QPointer<SessionSettings> guard(this);
    const std::optional<QString> path = co_await m_fallbackImages.pickAndStore();
    // No path means nothing was picked: the current picture, the store and the virtual camera stay
    // as they were, and the listener hears nothing.
    if (!guard || !path)
        co_return;
    m_fallbackImagePath = path;
    co_await m_store.setString(SettingsKeys::fallbackImagePath, *path);
    if (!guard)
        co_return;
    // Reached only once the path is saved; a failed write leaves the virtual camera with the
    // picture it had.
    co_await m_virtualCamera.setFallbackImage(path);
    if (guard)
        m_listener.onSettingsChanged();
}

void SessionSettings::setFilePicker(FallbackImageService::FilePicker picker)
{
    m_fallbackImages.setFilePicker(std::move(picker));
}

QCoro::Task<> SessionSettings::clearFallbackImage()
{
    QPointer<SessionSettings> guard(this);
    m_fallbackImagePath.reset();
    // The stored path goes before the picture itself, so stopping between the two steps does not
    // leave an entry that points at a cleared picture.
    co_await m_store.remove(SettingsKeys::fallbackImagePath);
    if (!guard)
        co_return;
    co_await m_fallbackImages.clear();
    if (!guard)
        co_return;
    // An empty optional tells the virtual camera that there is no fallback picture any more; the
    // listener is told last, when all three places agree.
    co_await m_virtualCamera.setFallbackImage(std::nullopt);
    if (guard)
        m_listener.onSettingsChanged();
}
