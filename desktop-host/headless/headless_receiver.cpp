// SPDX-License-Identifier: MIT
#include "headless/headless_receiver.h"

#include "application/session_controller.h"
#include "core/utils/printable_text.h"
#include "core/utils/run_detached.h"
#include "data/platform/settings_error.h"
#include "domain/errors/state_error.h"
#include "domain/models/link_statuses.h"
#include "domain/models/network_device.h"
#include "headless/camera_control_command.h"
#include "headless/terminal_qr_code.h"

#include <QPointer>

HeadlessReceiver::HeadlessReceiver(SessionController &controller, bool json, bool stay, QString interfaceName,
    QString quality, QString transport, QObject *parent)
    : HeadlessSession(controller, json, stay, parent),
      m_interfaceName(std::move(interfaceName)),
      m_quality(std::move(quality)),
      m_transport(std::move(transport))
{
}

QCoro::Task<> HeadlessReceiver::start()
{
    QPointer<HeadlessReceiver> guard(this);
    // Once: a later start keeps what was asked for since (a quality request).
    if (!m_choicesApplied) {
        co_await applyChoices();
        if (!guard)
            co_return;
        m_choicesApplied = true;
    }
    // Keeps a receiver that a choice already started on its interface.
    co_await controller().startReceiver(
        m_transport == QLatin1String("usb") ? LinkTransport::usb : LinkTransport::wifi);
}

QCoro::Task<> HeadlessReceiver::applyChoices()
{
    QPointer<HeadlessReceiver> guard(this);
    SessionController &c = controller();
    // A choice holds for this run even when it cannot be stored: the start
    // that follows stores a setting too, and its failed status tells why.
    try {
        if (!m_quality.isEmpty()) {
            // Outside a live camera session this only selects and stores the
            // quality, which the pairing link then carries.
            co_await c.setQuality(m_quality);
        }
    } catch (const SettingsError &) {
    }
    if (!guard || m_interfaceName.isEmpty() || m_transport == QLatin1String("usb"))
        co_return;
    co_await c.refreshNetworkDevices();
    if (!guard)
        co_return;
    NetworkDevicePtr chosen;
    for (const NetworkDevicePtr &device : c.networkDevices()) {
        if (device->name() == m_interfaceName) {
            chosen = device;
            break;
        }
    }
    if (!chosen)
        throw StateError(QStringLiteral("No usable interface is named %1.").arg(printableText(m_interfaceName)));
    // Choosing an interface is remembered, as in the window, and (re)starts
    // the receiver on it.
    try {
        co_await c.selectNetworkDevice(chosen);
    } catch (const SettingsError &) {
    }
}

QCoro::Task<> HeadlessReceiver::pair()
{
    if (ending())
        co_return;
    QPointer<HeadlessReceiver> guard(this);
    say(QStringLiteral("Making a new one-time pairing link."));
    // A receiver that waits keeps its link when started again: stop it first.
    co_await controller().stop();
    if (guard && !ending())
        co_await runStart();
}

void HeadlessReceiver::statusChanged(const LinkStatus &status)
{
    // A session given up (a refused certificate, a link that never came up)
    // closed its server: nobody could join again without a fresh code.
    const bool givenUp = status.role() == LinkRole::receiver && status.phase() == LinkPhase::failed
        && status.message() == LinkMessages::sessionStartFailed;
    const bool left = controller().state() == SessionState::left;
    if (!left && !givenUp)
        return;
    say(givenUp ? QStringLiteral("The session was given up; its link is spent.")
                : QStringLiteral("The camera left; its link is spent."));
    // Not from inside the controller's report: the start stops the very
    // socket whose end is being reported.
    QMetaObject::invokeMethod(
        this, [this] { runDetached(pair(), "making a new pairing link"); }, Qt::QueuedConnection);
}

QCoro::Task<> HeadlessReceiver::changeQuality(QString id)
{
    co_await controller().requestQuality(id);
}

VideoRenderer *HeadlessReceiver::videoRenderer() const
{
    return controller().remoteRenderer();
}

std::optional<QString> HeadlessReceiver::videoQuality() const
{
    return controller().qualityChoice().streamQuality()
        ? controller().qualityChoice().streamQuality()
        : std::optional<QString>(controller().qualityChoice().quality());
}

void HeadlessReceiver::showPairingLink(const QString &link, const std::optional<CameraPageLink> &cameraPage) const
{
    if (json())
        return;
    // Over USB there is nothing to scan: the page opens on the phone once one
    // is plugged in, and its address comes then.
    const std::optional<PairingInfo> &pairing = controller().pairing();
    if (pairing && pairing->transport() == LinkTransport::usb && !cameraPage)
        return;
    if (!cameraPage) {
        say(QStringLiteral("Scan this code with the camera, or pass the link to `kestrova send`:"));
        showCode(link);
        return;
    }
    if (cameraPage->isOverUsbTunnel()) {
        say(QStringLiteral("The phone's browser opens the camera page over the cable by itself; if it does not, "
                           "open this address on the phone:"));
        say(cameraPage->uriText());
        return;
    }
    std::vector<RememberedCamera> remembered = controller().rememberedCameras();
    if (!remembered.empty()) {
        QStringList names;
        for (const RememberedCamera &camera : remembered)
            names.append(printableText(camera.name));
        say(QStringLiteral("Waiting for %1 (remembered: no code needed), or a new camera:").arg(names.join(u", ")));
    }
    // One code for every camera: a phone's camera app opens the page's
    // address, and a Kestrova camera pairs with the same address.
    say(QStringLiteral("Scan this code with any phone's camera to stream from its browser, "
                       "or with Kestrova's camera on another computer:"));
    showCode(cameraPage->uriText());
    say(QStringLiteral("The browser warns once about this receiver's own certificate; its SHA-256 fingerprint is %1")
            .arg(cameraPage->sha256Fingerprint()));
    say(QStringLiteral("`kestrova send` takes that address, or this app link:"));
    say(link);
}

void HeadlessReceiver::showCode(const QString &link) const
{
    const QString code = TerminalQrCode::render(link);
    if (!code.isEmpty())
        say(code);
    say(link);
}

// ---------------------------------------------------------------- camera controls

namespace {

QString readableValue(const CameraControl &control)
{
    if (control.point)
        return QStringLiteral("%1 %2").arg(control.point->x).arg(control.point->y);
    if (control.isSwitch())
        return control.value != 0 ? QStringLiteral("on") : QStringLiteral("off");
    if (control.automatic.value_or(false))
        return QStringLiteral("auto (%1)").arg(control.value);
    return QString::number(control.value);
}

} // namespace

bool HeadlessReceiver::takeCommand(const QString &command, const QString &argument)
{
    const std::optional<CameraControlRequest> request = cameraControlCommand(command, argument);
    if (!request)
        return false;
    const QString refusal = controller().setCameraControl(*request);
    if (refusal.isEmpty())
        return true;
    // Refused here, before it reached the camera: said the way the camera's
    // own refusals are, with the value it keeps.
    CameraControlAnswer answer;
    answer.control.name = request->name;
    answer.valueKnown = false;
    for (const CameraControl &control : controller().cameraControls()) {
        if (control.name == request->name) {
            answer.control = control;
            answer.valueKnown = true;
        }
    }
    answer.refused = refusal;
    if (json())
        writer().cameraControl(answer);
    else
        say(QStringLiteral("Camera control refused: %1").arg(refusal));
    return true;
}

void HeadlessReceiver::sessionChanged()
{
    const std::optional<RememberedCamera> remembered = controller().liveRememberedCamera();
    const QString rememberedId = remembered ? remembered->id : QString();
    if (rememberedId != m_reportedRememberedCamera) {
        m_reportedRememberedCamera = rememberedId;
        if (remembered && json())
            writer().rememberedCamera(remembered->id, remembered->name);
        else if (remembered)
            say(QStringLiteral("Remembered camera on the link: %1 (%2); `kestrova settings forget %2` forgets it.")
                    .arg(printableText(remembered->name), remembered->id));
    }
    const CameraControls &controls = controller().cameraControls();
    if (controls != m_reportedControls) {
        m_reportedControls = controls;
        if (json()) {
            writer().cameraControls(controls);
        } else if (!controls.empty()) {
            QStringList listed;
            for (const CameraControl &control : controls)
                listed.append(QStringLiteral("%1 %2").arg(control.name, readableValue(control)));
            say(QStringLiteral("Camera controls: %1").arg(listed.join(QStringLiteral(", "))));
        }
    }
    const quint64 answers = controller().cameraControlAnswerCount();
    if (answers == m_reportedAnswers)
        return;
    m_reportedAnswers = answers;
    const std::optional<CameraControlAnswer> answer = controller().lastCameraControlAnswer();
    if (!answer)
        return;
    if (json())
        writer().cameraControl(*answer);
    else if (answer->refused)
        say(QStringLiteral("The camera refused %1: %2").arg(answer->control.name, printableText(*answer->refused)));
    else
        say(QStringLiteral("Camera: %1 is %2").arg(answer->control.name, readableValue(answer->control)));
}
