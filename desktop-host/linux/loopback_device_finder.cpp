// SPDX-License-Identifier: MIT
#include "loopback_device_finder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

// Searches the kernel's list of video devices for the one whose name equals our label, and returns
// its path under the device root. The label also goes into the creation command, so a device made
// with it is one find() recognises.
LoopbackDeviceFinder::LoopbackDeviceFinder(QString sysfsRoot, QString deviceRoot)
    : m_sysfsRoot(std::move(sysfsRoot)), m_deviceRoot(std::move(deviceRoot))
{
}

std::optional<QString> LoopbackDeviceFinder::find() const
{
    static const QRegularExpression videoName(QStringLiteral("^video(\\d+)$"));
    // Entries that link to directories are listed too, as sysfs has them. A missing root gives an
    // empty list and so no device.
    QStringList names = QDir(m_sysfsRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    names.erase(std::remove_if(names.begin(), names.end(),
                    [](const QString &name) { return !videoName.match(name).hasMatch(); }),
        names.end());
    // Compared as numbers: as text, video10 would come before video2.
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        return videoName.match(a).captured(1).toInt() < videoName.match(b).captured(1).toInt();
    });
    for (const QString &name : names) {
        QFile card(m_sysfsRoot + QLatin1Char('/') + name + QStringLiteral("/name"));
        if (!card.open(QIODevice::ReadOnly))
            continue;
        // The kernel ends the name with a newline, which trimmed() removes before the exact
        // comparison.
        if (QString::fromUtf8(card.read(256)).trimmed() != label)
            continue;
        // The device file is named after the kernel's entry, never after
        // anything read from it.
        const QString device = m_deviceRoot + QLatin1Char('/') + name;
        if (QFileInfo::exists(device))
            return device;
    }
    return std::nullopt;
}

QString LoopbackDeviceFinder::creationCommand()
{
    return QStringLiteral("sudo modprobe v4l2loopback video_nr=10 card_label=\"%1\" exclusive_caps=1").arg(label);
}
