// SPDX-License-Identifier: MIT
#include "presentation/settings_screen_model.h"
#include "presentation/screen_backend.h"

#include "application/describe_error.h"
#include "application/quality_choice.h"
#include "application/receiver_display.h"
#include "application/session_controller.h"
#include "application/session_settings.h"
#include "core/utils/run_detached.h"
#include "data/services/virtual_camera_service.h"
#include "domain/models/release_version.h"
#include "kestrova_version.h"

#include <algorithm>

namespace {

// True only when the status exists and holds a real boolean true under this key. The type check
// matters because toBool also converts other types: a string "true" would convert to true, but
// counts as false here. A missing key gives an invalid value, which is false too.
bool flag(const std::optional<QVariantMap> &status, const char *key)
{
    return status && status->value(QString::fromLatin1(key)).toBool()
        && status->value(QString::fromLatin1(key)).typeId() == QMetaType::Bool;
}

} // namespace

SettingsScreenModel::SettingsScreenModel(QObject *parent) : QObject(parent)
{
}

SettingsScreenModel::~SettingsScreenModel() = default;

QObject *SettingsScreenModel::app() const
{
    return m_app;
}

// Takes the root as a plain QObject, as QML hands it over, and draws the updater, controller and
// camera service from it. Setting the same root again does nothing, so connections are not remade
// and no new status request starts.
void SettingsScreenModel::setApp(QObject *root)
{
    if (m_app == root)
        return;
    m_app = root;
    // The cast is checked at run time: a null root, or one that is not a ScreenBackend, gives
    // null. Updater and controller are then cleared, and the getters fall back to their defaults.
    const ScreenBackend *app = dynamic_cast<const ScreenBackend *>(root);
    setUpdater(app ? app->updater() : nullptr);
    setController(app ? app->session() : nullptr, app ? app->virtualCamera() : nullptr);
}

// Swaps the controller and the camera service together. The remembered cameras follow the same
// controller, and the status is asked again because the answer belongs to the service.
void SettingsScreenModel::setController(
    SessionController *controller, std::shared_ptr<VirtualCameraService> virtualCamera)
{
    // Drop the old relay first. Without this, a replaced controller would still trigger changed
    // here, and setting the same one twice would relay each signal twice. Disconnecting an empty
    // connection does nothing.
    QObject::disconnect(m_controllerConnection);
    m_controller = controller;
    m_virtualCamera = std::move(virtualCamera);
    m_rememberedCameras.setController(controller);
    if (controller)
        m_controllerConnection = connect(controller, &SessionController::changed, this, &SettingsScreenModel::changed);
    Q_EMIT changed();
    refreshIntegrationStatus();
}

// ---------------------------------------------------------------- values

bool SettingsScreenModel::showCameraSettings() const
{
    // Also answers showQualityDefaults, so the camera section and the quality defaults appear and
    // disappear together with the sending switch.
    return sendVideoEnabled();
}

bool SettingsScreenModel::showReceivedVideo() const
{
    // Also answers showRememberedCameras, so a change here moves that list as well.
    return receiveVideoEnabled();
}

QString SettingsScreenModel::preferredRole() const
{
    // Gives the name form of the role, the same kind of text setPreferredRole parses. Empty
    // without a controller, so no role is shown as chosen.
    return m_controller ? linkRoleName(m_controller->settings().preferredRole()) : QString();
}

bool SettingsScreenModel::launchDirectly() const
{
    return m_controller && m_controller->settings().launchDirectly();
}

QString SettingsScreenModel::defaultTransport() const
{
    return m_controller ? linkTransportName(m_controller->settings().defaultTransport()) : QString();
}

bool SettingsScreenModel::sendVideoEnabled() const
{
    return m_controller && m_controller->settings().sendVideoEnabled();
}

bool SettingsScreenModel::receiveVideoEnabled() const
{
    return m_controller && m_controller->settings().receiveVideoEnabled();
}

bool SettingsScreenModel::useFrontCamera() const
{
    return m_controller && m_controller->settings().useFrontCamera();
}

bool SettingsScreenModel::mirrorPreview() const
{
    // The mirror is kept with the display state, not with the session settings; setMirrorPreview
    // writes to the same place.
    return m_controller && m_controller->display().mirrorPreview();
}

QString SettingsScreenModel::fallbackChoice() const
{
    // Only the presence of a stored path counts; the file itself is not looked at. The two words
    // returned are the ones chooseFallback accepts.
    const bool set = m_controller && m_controller->settings().fallbackImagePath();
    return set ? QStringLiteral("image") : QStringLiteral("none");
}

QString SettingsScreenModel::fallbackSubtitle() const
{
    return fallbackChoice() == QLatin1String("image")
        ? QStringLiteral("Show the selected image when no camera frame is received.")
        : QStringLiteral("Show the normal waiting screen when no camera frame is received.");
}

QUrl SettingsScreenModel::fallbackPreview() const
{
    // The path may be absent, so it is tested before it is dereferenced below.
    if (!m_controller || !m_controller->settings().fallbackImagePath())
        return {};
    return QUrl::fromLocalFile(*m_controller->settings().fallbackImagePath());
}

bool SettingsScreenModel::audioEnabled() const
{
    return m_controller && m_controller->settings().audioEnabled();
}

bool SettingsScreenModel::keepScreenOn() const
{
    return m_controller && m_controller->settings().keepScreenOn();
}

// One map per available profile, with the id that setQuality takes and the label to show. The
// order is that of available(), which qualityIndex counts in, so any sorting or filtering added
// here must be made there too.
QVariantList SettingsScreenModel::qualityEntries() const
{
    QVariantList entries;
    if (!m_controller)
        return entries;
    for (const CameraQualityProfile *profile : m_controller->qualityChoice().available())
        entries.append(
            QVariantMap { { QStringLiteral("id"), profile->id }, { QStringLiteral("label"), profile->label } });
    return entries;
}

int SettingsScreenModel::qualityIndex() const
{
    if (!m_controller)
        return -1;
    // Indexes into the same list qualityEntries is built from. With profiles a, b and c available
    // and b current, the result is 1; if the current one is not in the list, it is 0.
    const std::vector<const CameraQualityProfile *> available = m_controller->qualityChoice().available();
    const QString current = m_controller->qualityChoice().profile().id;
    for (size_t i = 0; i < available.size(); ++i) {
        if (available[i]->id == current)
            return static_cast<int>(i);
    }
    // -1 means no selection and goes with an empty list, where 0 would point at an entry that does
    // not exist.
    return available.empty() ? -1 : 0;
}

// ---------------------------------------------------------------- integration panel

QString SettingsScreenModel::integrationTitle() const
{
    return QStringLiteral("Linux Meeting App Integration");
}

QString SettingsScreenModel::integrationDescription() const
{
    return QStringLiteral(
        "Meeting apps pick Kestrova Camera as their camera and Kestrova Microphone as their microphone, through "
        "PipeWire. Chromium and Chrome read the camera once started with --enable-features=WebRtcPipeWireCamera, "
        "Firefox once media.webrtc.camera.allow-pipewire is true in about:config; both then ask once through the "
        "desktop's Camera portal. OBS can also capture the receiver's window in clean preview.");
}

// Picks the text in a fixed order: no answer yet, then the service's own message, then a text
// derived from the flags. A message therefore wins even when the flags say available or enabled.
QString SettingsScreenModel::integrationStatus() const
{
    if (!m_status)
        return QStringLiteral("Checking virtual camera status…");
    const QString message = m_status->value(QStringLiteral("message")).toString();
    if (!message.isEmpty())
        return message;
    const bool available = flag(m_status, "available");
    if (!available)
        return QStringLiteral("Virtual camera support is currently unavailable on this platform.");
    return flag(m_status, "enabled") ? QStringLiteral("Virtual camera is enabled.")
                                     : QStringLiteral("Turn on Kestrova Camera to use it in video apps.");
}

bool SettingsScreenModel::showEnableVirtualCamera() const
{
    // Both flags read false while the status is unknown, so the button stays hidden until an
    // answer says available and not enabled.
    return flag(m_status, "available") && !flag(m_status, "enabled");
}

bool SettingsScreenModel::showReopenNote() const
{
    // Either flag is enough, and available is not asked for, so the note can show next to a text
    // saying the camera is unavailable.
    return flag(m_status, "enabled") || flag(m_status, "installed");
}

bool SettingsScreenModel::virtualMicrophoneEnabled() const
{
    return m_controller && m_controller->settings().virtualMicrophoneEnabled();
}

QString SettingsScreenModel::microphoneStatus() const
{
    if (!m_microphoneStatus)
        return QStringLiteral("Checking the microphone…");
    // An answer without a message gives an empty string, unlike the missing answer above, which
    // reads as still checking.
    return m_microphoneStatus->value(QStringLiteral("message")).toString();
}

void SettingsScreenModel::setVirtualMicrophoneEnabled(bool value)
{
    if (m_controller)
        runDetached(runSwitchMicrophone(value), "switching the virtual microphone");
}

// Stores the switch first and asks for the status afterwards, so the panel's answer is one given
// after the change. If storing throws, no status is requested and the exception goes on to
// runDetached.
QCoro::Task<> SettingsScreenModel::runSwitchMicrophone(bool value)
{
    // The screen can be closed while the call below waits. The QPointer turns null when this
    // object is destroyed, so it is tested before any member is touched again.
    QPointer<SettingsScreenModel> self(this);
    co_await m_controller->settings().setVirtualMicrophoneEnabled(value);
    if (self && m_virtualCamera)
        co_await runStatusRequest();
}

void SettingsScreenModel::refreshIntegrationStatus()
{
    // Without a service there is nobody to ask, and the status stays as it is.
    if (m_virtualCamera)
        runDetached(runStatusRequest(), "asking the virtual camera's status");
}

// Asks for both statuses, one after the other, and publishes them in one step. Failures of the
// service end here, so runEnable and runSwitchMicrophone can await this without handling them.
QCoro::Task<> SettingsScreenModel::runStatusRequest()
{
    QPointer<SettingsScreenModel> self(this);
    // Holds its own reference, so the service outlives both waits even if setController replaces
    // m_virtualCamera in between.
    const std::shared_ptr<VirtualCameraService> service = m_virtualCamera;
    // Numbers this request. If request 1 is still waiting when request 2 starts, m_statusRequest
    // is 2, and the answer to 1 is dropped when it arrives, however late.
    const quint64 request = ++m_statusRequest;
    std::optional<QVariantMap> answer;
    std::optional<QVariantMap> microphone;
    try {
        answer = co_await service->getStatus();
        // If only this second call fails, the camera's answer above is kept and just the
        // microphone's status is unknown.
        microphone = co_await service->getMicrophoneStatus();
    } catch (...) {
        // A failed request leaves the status unknown: "Checking…" stays.
    }
    // The order of the tests matters: m_statusRequest is a member and may only be read once self
    // shows the object is still alive.
    if (!self || request != m_statusRequest)
        co_return;
    // Assigned even when empty, so a failed request also takes back a status that was known
    // before.
    m_status = std::move(answer);
    m_microphoneStatus = std::move(microphone);
    Q_EMIT changed();
}

void SettingsScreenModel::enableVirtualCamera()
{
    // One enabling at a time: a second click while the first is running is ignored. The flag is
    // already set when the first call returns, because a QCoro task runs at once up to its first
    // suspension.
    if (m_applying || !m_virtualCamera)
        return;
    runDetached(runEnable(), "enabling the virtual camera");
}

// Turns the camera on, refreshes the status and clears m_applying on success and failure alike.
// Since runStatusRequest swallows the service's errors, a failure held here is one from
// setEnabled.
QCoro::Task<> SettingsScreenModel::runEnable()
{
    QPointer<SettingsScreenModel> self(this);
    const std::shared_ptr<VirtualCameraService> service = m_virtualCamera;
    m_applying = true;
    Q_EMIT changed();
    std::exception_ptr failure;
    try {
        co_await service->setEnabled(true);
        // Awaited before m_applying is cleared, so the control does not become usable again while
        // the panel still shows the old status.
        if (self)
            co_await runStatusRequest();
    } catch (...) {
        // Held back rather than thrown on, so that the busy flag is reset first. Otherwise a
        // failed attempt would leave m_applying true and block later ones.
        failure = std::current_exception();
    }
    if (self) {
        m_applying = false;
        Q_EMIT changed();
    }
    // Passed on only now, after the cleanup, and also when the screen is gone, so runDetached
    // still learns of it.
    if (failure)
        std::rethrow_exception(failure);
}

// ---------------------------------------------------------------- update panel

QString SettingsScreenModel::updateHeading() const
{
    const ReleaseVersion &version = ReleaseVersion::current();
    return QStringLiteral("Kestrova %1 (build %2)").arg(version.name()).arg(version.build());
}

void SettingsScreenModel::setUpdater(AppUpdater *updater)
{
    // Same rule as in setController: the old relay goes first, so that one updater signal gives
    // one changed here.
    QObject::disconnect(m_updaterConnection);
    m_updater = updater;
    if (updater)
        m_updaterConnection = connect(updater, &AppUpdater::changed, this, &SettingsScreenModel::changed);
    Q_EMIT changed();
}

// The mechanism decides first. Only linuxPackage goes on to the phase; the other two give the same
// text whatever the phase is. Static and without state, so it can be called for any pair of
// values.
QString SettingsScreenModel::updateStatusText(UpdateMechanism mechanism, UpdatePhase phase)
{
    const QString hourly = QStringLiteral("Kestrova checks for updates every hour and asks before installing one.");
    switch (mechanism) {
    case UpdateMechanism::none:
        return QStringLiteral("This copy does not update itself. Get new versions from %1.")
            .arg(QStringLiteral(KESTROVA_DOWNLOAD_PAGE));
    case UpdateMechanism::sparkle:
        return hourly;
    case UpdateMechanism::linuxPackage:
        break;
    }
    switch (phase) {
    case UpdatePhase::checking:
        return QStringLiteral("Checking for updates…");
    case UpdatePhase::downloading:
        return QStringLiteral("Downloading and checking the update…");
    case UpdatePhase::upToDate:
        return QStringLiteral("You have the latest version.");
    case UpdatePhase::installing:
        return QStringLiteral("Installing. Enter your password if Linux asks for it.");
    case UpdatePhase::installed:
        return QStringLiteral("The update is installed. Restart Kestrova to start using it.");
    case UpdatePhase::idle:
    // A failure gets the same general text as idle; this status line does not name it.
    case UpdatePhase::failed:
        break;
    }
    return hourly;
}

QString SettingsScreenModel::updateStatus() const
{
    return m_updater ? updateStatusText(m_updater->mechanism(), m_updater->phase())
                     : updateStatusText(UpdateMechanism::none, UpdatePhase::idle);
}

QString SettingsScreenModel::updateMessage() const
{
    return m_updater ? m_updater->message().value_or(QString()) : QString();
}

bool SettingsScreenModel::updateDownloading() const
{
    return m_updater && m_updater->phase() == UpdatePhase::downloading;
}

double SettingsScreenModel::updateProgress() const
{
    const std::optional<double> progress = m_updater ? m_updater->downloadProgress() : std::nullopt;
    // The clamp keeps a known progress apart from the -1 for unknown: 1.02 becomes 1.0, and a
    // slightly negative value becomes 0.0 instead of looking like the marker.
    return progress ? std::clamp(*progress, 0.0, 1.0) : -1.0;
}

bool SettingsScreenModel::showUpdateButtons() const
{
    return m_updater && m_updater->mechanism() != UpdateMechanism::none;
}

bool SettingsScreenModel::showRestart() const
{
    // showUpdateButtons has already tested m_updater, so the dereference relies on this order.
    return showUpdateButtons() && m_updater->phase() == UpdatePhase::installed;
}

QString SettingsScreenModel::checkLabel() const
{
    const bool checking = m_updater && m_updater->phase() == UpdatePhase::checking;
    return checking ? QStringLiteral("Checking…") : QStringLiteral("Check for updates");
}

bool SettingsScreenModel::checkEnabled() const
{
    // Follows isBusy rather than the checking phase alone, so the button can be disabled while its
    // label still reads "Check for updates".
    return m_updater && !AppUpdater::isBusy(m_updater->phase());
}

void SettingsScreenModel::checkForUpdates()
{
    // Tested again here because QML can call this whatever state the button is in.
    if (m_updater && checkEnabled())
        runDetached(m_updater->checkNow(), "checking for updates");
}

void SettingsScreenModel::restartIntoUpdate()
{
    // Repeats the button's own condition, so a call in any phase other than installed does
    // nothing.
    if (showRestart())
        runDetached(m_updater->restartIntoUpdate(), "restarting into the update");
}

// ---------------------------------------------------------------- changes

void SettingsScreenModel::setPreferredRole(const QString &role)
{
    // A name that linkRoleFromName does not know is ignored and the stored role stays. The setters
    // from here on emit nothing themselves; the screen is refreshed when the controller emits
    // changed.
    if (const std::optional<LinkRole> value = linkRoleFromName(role); value && m_controller)
        runDetached(m_controller->settings().setPreferredRole(*value), "saving the default role");
}

void SettingsScreenModel::setLaunchDirectly(bool value)
{
    if (m_controller)
        runDetached(m_controller->settings().setLaunchDirectly(value), "saving the start-up choice");
}

void SettingsScreenModel::setDefaultTransport(const QString &transport)
{
    // As with the role, an unknown transport name leaves the stored choice alone.
    if (const std::optional<LinkTransport> value = linkTransportFromName(transport); value && m_controller)
        runDetached(m_controller->settings().setDefaultTransport(*value), "saving the preferred connection");
}

void SettingsScreenModel::setSendVideoEnabled(bool value)
{
    if (m_controller)
        runDetached(m_controller->settings().setSendVideoEnabled(value), "saving the sending switch");
}

void SettingsScreenModel::setReceiveVideoEnabled(bool value)
{
    if (m_controller)
        runDetached(m_controller->settings().setReceiveVideoEnabled(value), "saving the receiving switch");
}

void SettingsScreenModel::toggleFrontCamera()
{
    // Goes through the controller instead of writing useFrontCamera to the settings, although the
    // getter reads it from there.
    if (m_controller)
        runDetached(m_controller->switchCamera(), "switching the camera");
}

void SettingsScreenModel::setMirrorPreview(bool value)
{
    if (m_controller)
        runDetached(m_controller->display().setMirrorPreview(value), "saving the mirror");
}

// Any word other than the two is ignored.
void SettingsScreenModel::chooseFallback(const QString &choice)
{
    if (!m_controller)
        return;
    if (choice == QLatin1String("image"))
        runDetached(runChooseImage(), "choosing the fallback picture");
    else if (choice == QLatin1String("none"))
        runDetached(m_controller->settings().clearFallbackImage(), "removing the fallback picture");
}

// Waits for the picker and turns its outcome into fallbackError. Needs a controller, which
// chooseFallback has checked. Everything thrown is caught here, so a refused picture shows on the
// screen and does not reach runDetached.
QCoro::Task<> SettingsScreenModel::runChooseImage()
{
    QPointer<SettingsScreenModel> self(this);
    QPointer<SessionController> controller(m_controller);
    QString failure;
    try {
        co_await controller->settings().pickFallbackImage();
    } catch (...) {
        // The previous picture stays; the screen says why this one did not.
        failure = describeError(std::current_exception());
    }
    if (!self)
        co_return;
    // Empty after a pick that did not throw, which clears the message of an earlier failure.
    m_fallbackError = failure;
    Q_EMIT changed();
}

void SettingsScreenModel::setAudioEnabled(bool value)
{
    if (m_controller)
        runDetached(m_controller->setAudioEnabled(value), "switching the microphone");
}

void SettingsScreenModel::toggleKeepScreenOn()
{
    if (m_controller)
        runDetached(m_controller->toggleKeepScreenOn(), "switching keep display on");
}

void SettingsScreenModel::setQuality(const QString &id)
{
    // An empty id is not passed on, so a selection without an entry cannot overwrite the stored
    // quality.
    if (m_controller && !id.isEmpty())
        runDetached(m_controller->setQuality(id), "saving the capture quality");
}
