// SPDX-License-Identifier: MIT
#include "presentation/pairing_panel_texts.h"

#include "application/session_controller.h"

#include <QHash>

#include <algorithm>

namespace {

// "Pixel 7 · Chrome" is "Pixel 7": the line names devices, as people do.
QString deviceName(const QString &name)
{
    const qsizetype separator = name.indexOf(QStringLiteral(" \u00B7 "));
    // A name without the separator gives -1 and is kept whole; so is one that starts with it,
    // which would otherwise become empty.
    return separator > 0 ? name.left(separator) : name;
}

} // namespace

PairingPanelTexts::PairingPanelTexts(const SessionController *controller, bool usb, bool browserCodeShown)
    : m_controller(controller), m_usb(usb), m_browserCodeShown(browserCodeShown)
{
}

bool PairingPanelTexts::hasUsbPhone() const
{
    if (!m_controller || !m_controller->selectedUsbDevice())
        return false;
    // Chosen is not enough: the phone must be plugged in now.
    const QString &serial = m_controller->selectedUsbDevice()->serial();
    // The chosen phone is looked up by serial rather than by pointer, so a different object for
    // the same device still matches. An empty list answers false.
    const QList<UsbDevicePtr> &plugged = m_controller->usbDevices();
    return std::any_of(
        plugged.begin(), plugged.end(), [&](const UsbDevicePtr &device) { return device->serial() == serial; });
}

QString PairingPanelTexts::address() const
{
    // Without a pairing there is nothing to connect to, and the line stays empty.
    if (!m_controller || !m_controller->pairing())
        return {};
    const std::optional<CameraPageLink> &page = m_controller->cameraPageLink();
    // Over the cable the whole address is shown: it is what to type into
    // the phone's browser when the phone did not open it by itself.
    if (page && page->isOverUsbTunnel())
        return page->uriText();
    // The address without its fragment: the token stays in the code.
    if (m_browserCodeShown && page)
        return QStringLiteral("https://%1:%2").arg(page->host()).arg(page->port());
    // Also reached when the browser code is shown but there is no camera page link yet: the
    // pairing's own host and port stand in.
    return m_controller->pairing()->host() + QLatin1Char(':') + QString::number(m_controller->pairing()->port());
}

QString PairingPanelTexts::copiedLink() const
{
    if (!m_controller || !m_controller->pairing())
        return {};
    const std::optional<CameraPageLink> &page = m_controller->cameraPageLink();
    // The page link is copied in the same two cases in which address() shows the page, otherwise
    // the pairing link. Unlike address(), which may shorten to host and port, this is the full
    // link text.
    return page && (m_browserCodeShown || page->isOverUsbTunnel()) ? page->uriText()
                                                                   : m_controller->pairing()->uriText();
}

QString PairingPanelTexts::title() const
{
    if (!m_usb)
        return QStringLiteral("Scan to connect");
    return hasUsbPhone() ? QStringLiteral("Connected by cable") : QStringLiteral("USB camera setup");
}

QString PairingPanelTexts::explanation() const
{
    // Tested before the cable, so the browser code's explanation wins even when m_usb is set;
    // title() looks only at m_usb.
    if (m_browserCodeShown) {
        return QStringLiteral("No app needed: scan with the phone's camera to open Kestrova's camera page. "
                              "Its browser warns once about this computer's own certificate.");
    }
    if (!m_usb)
        return QStringLiteral("Open Kestrova on your phone. Both devices must use the same Wi-Fi.");
    return hasUsbPhone()
        ? QStringLiteral("Kestrova opens its camera page in the phone's browser; picture and sound travel through "
                         "the cable, not Wi-Fi. If the page does not open, type the address below on the phone.")
        : QStringLiteral("Plug in an Android phone with USB debugging on; Kestrova finds it by itself.");
}

QString PairingPanelTexts::usbTileLabel() const
{
    // hasUsbPhone() has already established that the controller and its selected device exist, so
    // neither is checked again.
    return hasUsbPhone() ? modelLabel(m_controller->selectedUsbDevice()->model())
                         : QStringLiteral("Android over USB");
}

QString PairingPanelTexts::tokenNote() const
{
    return m_usb ? QStringLiteral("One-time token • through the USB cable (ADB)")
                   : QStringLiteral("One-time token • local network only");
}

QString PairingPanelTexts::rememberedWaiting() const
{
    // Remembered cameras are named only while a session waits without a cable; in any other state
    // the line is empty.
    if (m_usb || !m_controller || m_controller->state() != SessionState::waiting)
        return {};
    return waitingFor(m_controller->rememberedCameras());
}

QString PairingPanelTexts::waitingFor(const std::vector<RememberedCamera> &cameras)
{
    if (cameras.empty())
        return {};
    // Counts how many cameras shorten to the same device name, so this pass has to finish before
    // any name is shown.
    QHash<QString, int> sharing;
    for (const RememberedCamera &camera : cameras)
        ++sharing[deviceName(camera.name)];
    // Two browsers of one phone keep their full names apart.
    const auto shown = [&](const RememberedCamera &camera) {
        const QString device = deviceName(camera.name);
        // "Phone · A" and "Phone · B" both shorten to "Phone", which then counts 2, so each keeps
        // its full name. A "Tablet · A" beside them counts 1 and is shown as "Tablet".
        return sharing.value(device) > 1 ? camera.name : device;
    };
    if (cameras.size() == 1)
        return QStringLiteral("Waiting for %1…").arg(shown(cameras[0]));
    // Both names go into one arg() call, which fills the places in a single pass, so a percent
    // sign in the first name cannot be taken for the second place.
    if (cameras.size() == 2)
        return QStringLiteral("Waiting for %1 or %2…").arg(shown(cameras[0]), shown(cameras[1]));
    // Reached with three or more cameras, so the plural fits: four give the first name "and 3
    // other cameras".
    return QStringLiteral("Waiting for %1 and %2 other cameras…").arg(shown(cameras[0])).arg(cameras.size() - 1);
}

QString PairingPanelTexts::modelLabel(const QString &model)
{
    // replace() changes the string it is called on, hence the copy; "Some_Phone" becomes "Some
    // Phone".
    return QString(model).replace(QLatin1Char('_'), QLatin1Char(' '));
}
