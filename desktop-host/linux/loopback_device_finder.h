// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <optional>

// Finds the V4L2 loopback device made for Kestrova Camera by its label (the
// card_label given to v4l2loopback), as the kernel lists video devices.
class LoopbackDeviceFinder {
public:
    static inline const QString label = QStringLiteral("Kestrova Camera");

    // The roots are parameters so a test can hand in a tree of its own.
    explicit LoopbackDeviceFinder(QString sysfsRoot = QStringLiteral("/sys/class/video4linux"),
        QString deviceRoot = QStringLiteral("/dev"));

    // The device file of the first device with our label, lowest number
    // first; none when there is no such device or its file is missing.
    std::optional<QString> find() const;

    // The one command that makes the device, for the status message.
    static QString creationCommand();

private:
    QString m_sysfsRoot;
    QString m_deviceRoot;
};
