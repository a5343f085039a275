// SPDX-License-Identifier: MIT
#include "presentation/receiver_screen_model.h"
#include "presentation/screen_backend.h"

#include "application/receiver_display.h"
#include "application/session_controller.h"
#include "application/session_settings.h"
#include "core/utils/crop_viewport_geometry.h"
#include "core/utils/run_detached.h"
#include "domain/models/camera_quality_profile.h"
#include "domain/models/link_statuses.h"
#include "presentation/pairing_panel_texts.h"

#include <QClipboard>
#include <QGuiApplication>

#include <algorithm>

// Turns the session controller's state into the values the receiver screen binds to, and passes
// the screen's actions back to that controller. The getters compute their answer on each read and
// give a neutral value while there is no controller, so one changed signal is enough to refresh
// the whole screen. A controller arrives through setApp and setController; from then on its
// reports run through onControllerChanged, which announces errors, replaces a spent pairing link
// and then emits changed. Long actions are started with runDetached and show their outcome only as
// later controller state. The chosen transport and the chosen code live here, not in the
// controller.
ReceiverScreenModel::ReceiverScreenModel(QObject *parent) : QObject(parent)
{
}

QObject *ReceiverScreenModel::app() const
{
    return m_app;
}

// The root comes in as a plain QObject and is cast across to ScreenBackend. A root that does not
// implement it, or a null one, leaves the model without a controller.
void ReceiverScreenModel::setApp(QObject *root)
{
    if (m_app == root)
        return;
    m_app = root;
    const ScreenBackend *app = dynamic_cast<const ScreenBackend *>(root);
    setController(app ? app->session() : nullptr);
    // setController returns early when the new root has the same session or none as before, so the
    // change of app itself has to be announced here.
    Q_EMIT changed();
}

// Swaps the controller and moves both signal connections with it. Null is allowed and detaches the
// model. The early return keeps a repeated call from connecting the same signals twice.
void ReceiverScreenModel::setController(SessionController *controller)
{
    if (m_controller == controller)
        return;
    // The handles of the old connections are dropped before new ones are stored; otherwise a
    // replaced controller that is still alive would keep driving this screen.
    QObject::disconnect(m_controllerConnection);
    QObject::disconnect(m_streamConnection);
    m_controller = controller;
    if (controller) {
        m_controllerConnection
            = connect(controller, &SessionController::changed, this, &ReceiverScreenModel::onControllerChanged);
        // Stream changes go straight to changed, past onControllerChanged: they alter hasStream
        // and with it isLive, but are no new status to report and no camera leaving.
        if (VideoRenderer *renderer = controller->remoteRenderer())
            m_streamConnection = connect(renderer, &VideoRenderer::streamChanged, this, &ReceiverScreenModel::changed);
    }
    handOverVideoSink();
    // Run by hand once, as the new controller may already hold an error or a camera that left and
    // need not signal again for it. With a null controller this resets m_cameraLeft, while
    // m_lastReportedMessage stays as it was.
    onControllerChanged();
}

void ReceiverScreenModel::setVideoSink(QVideoSink *sink)
{
    if (m_videoSink == sink)
        return;
    m_videoSink = sink;
    handOverVideoSink();
    Q_EMIT changed();
}

void ReceiverScreenModel::handOverVideoSink()
{
    // Whichever of sink and controller arrives second completes the hand-over.
    if (m_videoSink && m_controller && m_controller->remoteRenderer())
        m_controller->remoteRenderer()->setVideoSink(m_videoSink);
}

QString ReceiverScreenModel::transportName() const
{
    return linkTransportName(m_transport);
}

// A name that linkTransportFromName does not know counts as Wi-Fi. This changes the panel's texts
// and pickers at once, but does not touch a running receiver: the choice is read when start or
// pairAgain next starts one.
void ReceiverScreenModel::setTransportName(const QString &name)
{
    const LinkTransport transport = linkTransportFromName(name).value_or(LinkTransport::wifi);
    if (transport == m_transport)
        return;
    m_transport = transport;
    Q_EMIT changed();
}

void ReceiverScreenModel::onControllerChanged()
{
    reportDisconnect();
    pairAgainWhenTheCameraLeft();
    Q_EMIT changed();
}

// Acts on the step into the left state, not on the state itself, because the controller can signal
// many times while it stays there. The states left, left, waiting, left queue two new pairings,
// not three.
void ReceiverScreenModel::pairAgainWhenTheCameraLeft()
{
    const bool left = m_controller && m_controller->state() == SessionState::left;
    // The camera's one-time link is spent: the code on screen must admit
    // the next camera, so a fresh one replaces it. Not from inside the
    // controller's report: the start stops the socket whose end it reports.
    if (left && !m_cameraLeft) {
        // With this as the context object, Qt drops the queued call if the model is destroyed
        // before the event loop reaches it.
        QMetaObject::invokeMethod(
            this, [this] { runDetached(pairAgain(), "making a new pairing link"); }, Qt::QueuedConnection);
    }
    m_cameraLeft = left;
}

// Stops the receiver and starts it again so that a fresh link is made. Both steps suspend, so
// whatever was checked before a co_await has to be checked again after it.
QCoro::Task<> ReceiverScreenModel::pairAgain()
{
    QPointer<ReceiverScreenModel> guard(this);
    // The call was queued, so the controller may be gone or have moved on since, for instance
    // because the user started the receiver again; then there is nothing to replace.
    if (!m_controller || m_controller->state() != SessionState::left)
        co_return;
    // A receiver that waits keeps its link when started again: stop it first.
    co_await m_controller->stop();
    // The guard is tested first: if the model died during the stop, reading m_controller would
    // already touch freed memory. m_transport is read only now, so a transport chosen during the
    // stop is the one started.
    if (guard && m_controller)
        co_await m_controller->startReceiver(m_transport);
}

// Compares the current error message with the last one seen, where no error counts as a value too.
// A status repeated with the same message is silent, but once the error has cleared, the same
// message is reported again.
std::optional<QString> ReceiverScreenModel::reportDisconnect()
{
    if (!m_controller)
        return std::nullopt;
    const LinkStatus &status = m_controller->status();
    const std::optional<QString> message = status.error() ? std::optional(status.message()) : std::nullopt;
    if (message == m_lastReportedMessage)
        return std::nullopt;
    // Stored before the signal goes out, so a slot that leads back into this method finds the
    // message already reported. Storing an empty value is what re-arms the report after an error
    // clears.
    m_lastReportedMessage = message;
    if (!message)
        return std::nullopt;
    Q_EMIT disconnectReported(*message);
    return message;
}

// Being connected is enough over USB, while any other link must also have a stream. The transport
// tested is that of the actual pairing, not the one chosen on screen, which may differ.
bool ReceiverScreenModel::isLive() const
{
    if (!m_controller || m_controller->status().phase() != LinkPhase::connected)
        return false;
    const auto &pairing = m_controller->pairing();
    return (pairing && pairing->transport() == LinkTransport::usb) || hasStream();
}

bool ReceiverScreenModel::hasStream() const
{
    return m_controller && m_controller->remoteRenderer() && m_controller->remoteRenderer()->hasStream();
}

QString ReceiverScreenModel::stalledMessage() const
{
    // isLive is true only with a controller, so it also guards the dereference that follows it.
    return isLive() && m_controller->pictureStalled() ? LinkMessages::waitingForVideo : QString();
}

bool ReceiverScreenModel::isBusy() const
{
    if (!m_controller)
        return false;
    const LinkPhase phase = m_controller->status().phase();
    return phase == LinkPhase::preparing || phase == LinkPhase::connecting;
}

QString ReceiverScreenModel::phase() const
{
    return m_controller ? linkPhaseName(m_controller->status().phase()) : linkPhaseName(LinkPhase::idle);
}

QString ReceiverScreenModel::statusMessage() const
{
    return m_controller ? m_controller->status().message() : QString();
}

QString ReceiverScreenModel::statusError() const
{
    return m_controller ? m_controller->status().error().value_or(QString()) : QString();
}

bool ReceiverScreenModel::hasPairing() const
{
    return m_controller && m_controller->pairing().has_value();
}

QString ReceiverScreenModel::pairingLink() const
{
    return hasPairing() ? m_controller->pairing()->uriText() : QString();
}

QString ReceiverScreenModel::pairingAddress() const
{
    // The texts object is built anew for each read, here and in the getters below, so it can't
    // hold on to an old controller, transport or code choice.
    return PairingPanelTexts(m_controller, isUsb(), browserCodeShown()).address();
}

// True only with a controller, a pairing and a camera page link. qrCodeText and
// certificateFingerprint rely on this when they dereference without checks of their own.
bool ReceiverScreenModel::hasBrowserCode() const
{
    return !isUsb() && hasPairing() && m_controller->cameraPageLink().has_value();
}

// The stored choice is the exception, the app's code, so the browser's code appears by itself as
// soon as there is one. The choice survives while no page is served and applies again when one is.
bool ReceiverScreenModel::browserCodeShown() const
{
    return !m_appCodeChosen && hasBrowserCode();
}

QString ReceiverScreenModel::qrCodeText() const
{
    return browserCodeShown() ? m_controller->cameraPageLink()->uriText() : pairingLink();
}

QString ReceiverScreenModel::certificateFingerprint() const
{
    return hasBrowserCode() ? m_controller->cameraPageLink()->sha256Fingerprint() : QString();
}

void ReceiverScreenModel::showBrowserCode(bool shown)
{
    if (m_appCodeChosen == !shown)
        return;
    m_appCodeChosen = !shown;
    Q_EMIT changed();
}

QString ReceiverScreenModel::panelTitle() const
{
    return PairingPanelTexts(m_controller, isUsb(), browserCodeShown()).title();
}

QString ReceiverScreenModel::panelExplanation() const
{
    return PairingPanelTexts(m_controller, isUsb(), browserCodeShown()).explanation();
}

QString ReceiverScreenModel::usbTileLabel() const
{
    return PairingPanelTexts(m_controller, isUsb(), browserCodeShown()).usbTileLabel();
}

QString ReceiverScreenModel::tokenNote() const
{
    return PairingPanelTexts(m_controller, isUsb(), browserCodeShown()).tokenNote();
}

QString ReceiverScreenModel::virtualCameraCaption() const
{
    return m_controller && m_controller->settings().virtualCameraEnabled()
        ? QStringLiteral("Enabled when a compatible camera driver is ready")
        : QStringLiteral("Disabled for meeting apps");
}

// With one phone or none there is nothing to choose, so the picker needs at least two.
bool ReceiverScreenModel::showUsbPicker() const
{
    return isUsb() && m_controller && m_controller->usbDevices().size() > 1;
}

QStringList ReceiverScreenModel::usbDeviceLabels() const
{
    QStringList labels;
    if (m_controller) {
        for (const UsbDevicePtr &device : m_controller->usbDevices())
            labels.append(usbDeviceLabel(device->model(), device->serial()));
    }
    return labels;
}

// Gives -1 for an empty list and 0 when no phone is selected or the selected one is not listed, so
// a list with entries has a current row.
int ReceiverScreenModel::usbDeviceIndex() const
{
    if (!m_controller || m_controller->usbDevices().isEmpty())
        return -1;
    if (const UsbDevicePtr &selected = m_controller->selectedUsbDevice()) {
        const auto &devices = m_controller->usbDevices();
        for (qsizetype i = 0; i < devices.size(); ++i) {
            // Matching serials instead of pointers finds the phone even if the list holds a
            // different object for it.
            if (devices.at(i)->serial() == selected->serial())
                return static_cast<int>(i);
        }
    }
    return 0;
}

bool ReceiverScreenModel::showNetworkPicker() const
{
    return !isUsb() && m_controller && m_controller->networkDevices().size() > 1;
}

QVariantList ReceiverScreenModel::networkDeviceItems() const
{
    QVariantList items;
    if (m_controller) {
        for (const NetworkDevicePtr &device : m_controller->networkDevices()) {
            items.append(QVariantMap {
                { QStringLiteral("text"), networkDeviceLabel(device->isWireless(), device->name(), device->address()) },
                { QStringLiteral("wireless"), device->isWireless() },
            });
        }
    }
    return items;
}

int ReceiverScreenModel::networkDeviceIndex() const
{
    if (!m_controller)
        return -1;
    // Unlike the USB index there is no fall back to the first row: indexOf gives -1 when the
    // selected network is not in the list.
    return static_cast<int>(m_controller->networkDevices().indexOf(m_controller->selectedNetworkDevice()));
}

bool ReceiverScreenModel::showRetryUsb() const
{
    return isUsb() && m_controller && m_controller->status().phase() != LinkPhase::connected;
}

// While the link is being prepared the retry control stays visible, since showRetryUsb only hides
// it once connected, but it can't be pressed.
bool ReceiverScreenModel::retryUsbEnabled() const
{
    return m_controller && m_controller->status().phase() != LinkPhase::preparing;
}

// Asks about the actual pairing, where showRetryUsb asks about the chosen transport. Waiting
// together with an error is what sets this case apart from a receiver that simply waits for its
// first phone.
bool ReceiverScreenModel::showReconnectPhone() const
{
    if (!m_controller)
        return false;
    const auto &pairing = m_controller->pairing();
    const LinkStatus &status = m_controller->status();
    return pairing && pairing->transport() == LinkTransport::usb && status.phase() == LinkPhase::waiting
        && status.error().has_value();
}

QString ReceiverScreenModel::streamQualityLabel() const
{
    return m_controller ? m_controller->qualityChoice().streamLabel() : QString();
}

QVariantList ReceiverScreenModel::qualityEntries() const
{
    QVariantList entries;
    if (!m_controller)
        return entries;
    // The quality the stream reports wins over the one chosen; the choice is marked as current
    // only while no stream quality is known.
    const QString current
        = m_controller->qualityChoice().streamQuality().value_or(m_controller->qualityChoice().quality());
    for (const CameraQualityProfile *profile : m_controller->qualityChoice().available()) {
        entries.append(QVariantMap {
            { QStringLiteral("id"), profile->id },
            { QStringLiteral("label"), profile->label },
            { QStringLiteral("current"), profile->id == current },
        });
    }
    return entries;
}

QString ReceiverScreenModel::mirrorTooltip() const
{
    return m_controller && m_controller->display().mirrorPreview() ? QStringLiteral("Mirror: On")
                                                                   : QStringLiteral("Mirror: Off");
}

QString ReceiverScreenModel::framingTooltip() const
{
    return QStringLiteral("Framing: ") + cropModeLabel(cropMode());
}

int ReceiverScreenModel::quarterTurns() const
{
    return m_controller ? quarterTurnsFor(m_controller->display().effectiveRotation()) : 0;
}

// Width over height as shown on screen, after rotation. Until a source size is known it assumes
// 16:9, so the stage has a shape before the first picture; an odd number of quarter turns inverts
// that to 9:16, or 0.5625.
double ReceiverScreenModel::pictureAspectRatio() const
{
    double aspect = 16.0 / 9.0;
    if (m_controller && m_controller->display().sourceWidth() > 0 && m_controller->display().sourceHeight() > 0)
        aspect = m_controller->display().sourceWidth() / m_controller->display().sourceHeight();
    return quarterTurns() % 2 == 1 ? 1 / aspect : aspect;
}

QString ReceiverScreenModel::cropMode() const
{
    return m_controller ? cropModeName(m_controller->display().cropMode()) : QString();
}

bool ReceiverScreenModel::mirrorPreview() const
{
    return m_controller && m_controller->display().mirrorPreview();
}

QPointF ReceiverScreenModel::cropPosition() const
{
    return m_controller ? m_controller->display().cropPosition() : QPointF();
}

QRectF ReceiverScreenModel::freeCropRect() const
{
    return m_controller ? m_controller->display().freeCropRect() : QRectF();
}

bool ReceiverScreenModel::cleanPreview() const
{
    return m_controller && m_controller->display().cleanPreview();
}

bool ReceiverScreenModel::virtualCameraEnabled() const
{
    return m_controller && m_controller->settings().virtualCameraEnabled();
}

bool ReceiverScreenModel::hasFallbackImage() const
{
    return m_controller && m_controller->settings().fallbackImagePath();
}

QUrl ReceiverScreenModel::fallbackImage() const
{
    // hasFallbackImage has checked both the controller and the path, which makes the dereference
    // valid.
    return hasFallbackImage() ? QUrl::fromLocalFile(*m_controller->settings().fallbackImagePath()) : QUrl();
}

// Over Wi-Fi the tile follows the window less 80 pixels, within limits: a width of 280 gives 200,
// 150 gives the minimum of 120 and 1000 the maximum of 220. The USB tile ignores the width.
double ReceiverScreenModel::qrTileSide(double windowWidth, bool usb)
{
    return usb ? 160 : std::clamp(windowWidth - 80, 120.0, 220.0);
}

// A body 500 wide gives a stage 310 high. Below about 355 the height stays at 220, above about 580
// at 360.
double ReceiverScreenModel::stageHeight(double bodyWidth)
{
    return std::clamp(0.62 * bodyWidth, 220.0, 360.0);
}

// In an 800×600 area a 300×50 bar goes to (250, 526). If a toolbar whose top is at 540 lies
// beneath it, the bar rises to 540 - 12 - 50 = 478 and keeps its x.
QPointF ReceiverScreenModel::snackBarPosition(QSizeF area, QSizeF bar, QRectF avoid)
{
    constexpr double bottomMargin = 24;
    constexpr double gap = 12;
    const QRectF placed(QPointF((area.width() - bar.width()) / 2, area.height() - bar.height() - bottomMargin), bar);
    // Lifted, not moved aside: the bar stays where the eye expects it, and
    // the toolbar's controls stay usable under a bar that waits to be closed.
    if (avoid.isEmpty() || !placed.intersects(avoid.adjusted(-gap, -gap, gap, gap)))
        return placed.topLeft();
    // The limit of 0 keeps the bar's top edge inside the window when there is too little room
    // above the avoided area.
    return { placed.x(), std::max(0.0, avoid.top() - gap - bar.height()) };
}

// Any other name reads as "Fit", including the empty one cropMode gives without a controller, so
// framingTooltip always has a complete text.
QString ReceiverScreenModel::cropModeLabel(const QString &mode)
{
    if (mode == QLatin1String("fill"))
        return QStringLiteral("Fill");
    if (mode == QLatin1String("free"))
        return QStringLiteral("Free crop");
    return QStringLiteral("Fit");
}

// The start of the serial tells two phones of one model apart: "Pixel_7" with serial "1A2B3C4D"
// becomes "Pixel 7 (1A2B3C…)". A serial of six characters or fewer appears whole, still followed
// by the ellipsis.
QString ReceiverScreenModel::usbDeviceLabel(const QString &model, const QString &serial)
{
    return PairingPanelTexts::modelLabel(model) + QStringLiteral(" (") + serial.left(6) + QStringLiteral("…)");
}

QString ReceiverScreenModel::networkDeviceLabel(bool wireless, const QString &name, const QString &address)
{
    return (wireless ? QStringLiteral("Wi-Fi") : QStringLiteral("Ethernet")) + QStringLiteral(" — ") + name
        + QStringLiteral(" — ") + address;
}

// Integer division drops anything short of a full quarter, and a full circle wraps to zero: 270
// gives 3, 360 gives 0, 450 gives 1. Angles are expected to be zero or more, as % keeps a negative
// sign.
int ReceiverScreenModel::quarterTurnsFor(int effectiveRotation)
{
    return (effectiveRotation / 90) % 4;
}

QRectF ReceiverScreenModel::coverRect(QSizeF size, QPointF alignment, double aspectRatio) const
{
    // The same cover geometry that pan works with, so the picture is laid out where a drag assumes
    // it to be.
    const CropViewportGeometry geometry = CropViewportGeometry::cover(alignment, size, aspectRatio);
    return { geometry.offset(), geometry.contentSize() };
}

// Builds the line from left to right and leaves out the parts it has no value for. A full one
// reads "1920×1080 · 29.9 fps · 85 ms (110 ms on screen) · 3 skipped", followed by the drawing
// text.
QString ReceiverScreenModel::statisticsLine(double presentedLatencyMs, const QString &drawing) const
{
    VideoRenderer *renderer = m_controller ? m_controller->remoteRenderer() : nullptr;
    if (!renderer || !renderer->hasStream())
        return QStringLiteral("No video");
    const VideoRendererStatistics statistics = renderer->statistics();
    QString line = QStringLiteral("%1×%2 · %3 fps")
                       .arg(renderer->videoWidth())
                       .arg(renderer->videoHeight())
                       .arg(statistics.framesPerSecond, 0, 'f', 1);
    // The on-screen time appears only in brackets behind the renderer's latency, so without that
    // latency it is left out even if the window passes one.
    if (statistics.lastLatencyMs) {
        line += QStringLiteral(" · %1 ms").arg(*statistics.lastLatencyMs, 0, 'f', 0);
        if (presentedLatencyMs >= 0)
            line += QStringLiteral(" (%1 ms on screen)").arg(presentedLatencyMs, 0, 'f', 0);
    }
    if (statistics.droppedFrames > 0)
        line += QStringLiteral(" · %1 skipped").arg(statistics.droppedFrames);
    if (!drawing.isEmpty())
        line += QStringLiteral(" · ") + drawing;
    return line;
}

// Does nothing without a controller, like the actions below. The transport is taken at this
// moment; choosing another one later needs a new start.
void ReceiverScreenModel::start()
{
    if (m_controller)
        runDetached(m_controller->startReceiver(m_transport), "starting the receiver");
}

void ReceiverScreenModel::stop()
{
    if (m_controller)
        runDetached(m_controller->stop(), "stopping the receiver");
}

void ReceiverScreenModel::setCleanPreview(bool on)
{
    if (m_controller)
        m_controller->display().setCleanPreview(on);
}

void ReceiverScreenModel::retryUsbConnection()
{
    if (m_controller)
        runDetached(m_controller->retryUsbConnection(), "retrying the USB connection");
}

void ReceiverScreenModel::reconnectReceiver()
{
    if (m_controller)
        runDetached(m_controller->reconnectReceiver(), "starting the receiver again");
}

void ReceiverScreenModel::refreshNetworkDevices()
{
    if (m_controller)
        runDetached(m_controller->refreshNetworkDevices(), "refreshing the networks");
}

void ReceiverScreenModel::selectNetworkDevice(int index)
{
    // The index comes from a list drawn earlier, which may have shrunk since, and -1 stands for no
    // selection. Such an index is ignored.
    if (m_controller && index >= 0 && index < m_controller->networkDevices().size())
        runDetached(
            m_controller->selectNetworkDevice(m_controller->networkDevices().at(index)), "choosing the network");
}

void ReceiverScreenModel::selectUsbDevice(int index)
{
    if (m_controller && index >= 0 && index < m_controller->usbDevices().size())
        runDetached(m_controller->selectUsbDevice(m_controller->usbDevices().at(index)), "choosing the phone");
}

void ReceiverScreenModel::setVirtualCameraEnabled(bool on)
{
    if (m_controller)
        runDetached(m_controller->settings().setVirtualCameraEnabled(on), "switching the virtual camera");
}

// Returns whether anything was copied, so the caller can confirm it only when true. The text is
// built for the same transport and code that the panel shows at that moment.
bool ReceiverScreenModel::copyPairingLink()
{
    if (!hasPairing() || !QGuiApplication::clipboard())
        return false;
    QGuiApplication::clipboard()->setText(PairingPanelTexts(m_controller, isUsb(), browserCodeShown()).copiedLink());
    return true;
}

void ReceiverScreenModel::requestQuality(const QString &id)
{
    if (m_controller)
        runDetached(m_controller->requestQuality(id), "requesting a quality");
}

void ReceiverScreenModel::rotatePreview()
{
    if (m_controller)
        runDetached(m_controller->display().rotatePreview(), "rotating the preview");
}

void ReceiverScreenModel::toggleMirror()
{
    if (m_controller)
        runDetached(m_controller->display().setMirrorPreview(!m_controller->display().mirrorPreview()),
            "mirroring the preview");
}

namespace {

// The pointers are taken by value so that they live in the coroutine's frame across the wait;
// references could dangle by then. The controller is used unchecked because setCropMode has just
// tested it and QCoro tasks begin running at once. The model may be destroyed while waiting, hence
// the test before the signal.
QCoro::Task<> applyCropMode(QPointer<SessionController> controller, CropMode mode, QPointer<ReceiverScreenModel> model)
{
    co_await controller->display().setCropMode(mode);
    if (model)
        Q_EMIT model->cropModeApplied();
}

} // namespace

void ReceiverScreenModel::setCropMode(const QString &mode)
{
    const std::optional<CropMode> known = cropModeFromName(mode);
    if (m_controller && known)
        runDetached(applyCropMode(m_controller, *known, this), "changing the framing");
}

// Turns a pixel movement into a new alignment, which is what the display keeps. The geometry uses
// the aspect ratio after rotation, so dragging fits the picture as seen. Each pointer move only
// updates the position; saving is left to endPan.
void ReceiverScreenModel::pan(QSizeF viewport, QPointF delta)
{
    if (!m_controller)
        return;
    const QPointF alignment = m_controller->display().cropPosition();
    const CropViewportGeometry geometry = CropViewportGeometry::cover(alignment, viewport, pictureAspectRatio());
    m_controller->display().updateCropPosition(geometry.alignmentAfterPan(alignment, delta));
}

// Saves once when the drag ends, instead of on every pointer move. A caller that pans without
// ending with this leaves the new position unsaved by this model.
void ReceiverScreenModel::endPan()
{
    if (m_controller)
        runDetached(m_controller->display().saveCropPosition(), "saving the pan position");
}

void ReceiverScreenModel::resetPan()
{
    if (m_controller)
        runDetached(m_controller->display().resetCropPosition(), "re-centring the picture");
}
