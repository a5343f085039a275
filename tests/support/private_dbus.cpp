// SPDX-License-Identifier: MIT
#include "support/private_dbus.h"

#include <QFile>

// Writes a bus configuration into a temporary folder, starts dbus-daemon with it and takes the
// first line the daemon prints as the address. Both early returns leave the address empty, and the
// destructor asks the daemon to end and waits up to 3 s.
PrivateDbus::PrivateDbus()
{
    const QString config = m_folder.filePath(QStringLiteral("bus.conf"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        return;
    // Anyone on this bus may own any name and call anything: it only ever
    // carries this test's connections.
    file.write(QStringLiteral(R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)")
                   .arg(m_folder.path())
                   .toUtf8());
    file.close();
    // Without --nofork the daemon would detach from this QProcess and the destructor could not end
    // it.
    m_daemon.start(QStringLiteral("dbus-daemon"),
        { QStringLiteral("--nofork"), QStringLiteral("--print-address"), QStringLiteral("--config-file=") + config });
    if (!m_daemon.waitForStarted(5000))
        return;
    // Waits for a whole line, so that a partly written address is not taken; 5 s without output or
    // the daemon's exit ends the loop.
    while (!m_daemon.canReadLine() && m_daemon.waitForReadyRead(5000)) { }
    m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
}

PrivateDbus::~PrivateDbus()
{
    m_daemon.terminate();
    m_daemon.waitForFinished(3000);
}
