// SPDX-License-Identifier: MIT
#include "support/pipewire_session.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>

#include <gst/gst.h>

#include <csignal>
#include <unistd.h>

// Starts a shell under dbus-run-session that runs pipewire and wireplumber on a temporary runtime
// folder, and ends the whole process group on destruction. Construction only launches the
// processes, so a caller asks unavailableReason first and polls waitUntilReady before handing the
// folder to clients. Readiness is judged by the socket file together with the output of pw-cli,
// which nodes runs against the same folder.
std::optional<QString> PipeWireSession::unavailableReason()
{
    for (const char *program : { "pipewire", "wireplumber", "dbus-run-session", "pw-cli" }) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty())
            return QStringLiteral("%1 is not installed").arg(QString::fromLatin1(program));
    }
    // Factories can be looked up only once GStreamer is initialised; calling gst_init again later
    // does no harm.
    gst_init(nullptr, nullptr);
    for (const char *element : { "pipewiresrc", "pipewiresink" }) {
        GstElementFactory *factory = gst_element_factory_find(element);
        if (!factory)
            return QStringLiteral("GStreamer's %1 is not installed").arg(QString::fromLatin1(element));
        // The lookup returned a reference that belongs to the caller.
        gst_object_unref(factory);
    }
    return std::nullopt;
}

PipeWireSession::PipeWireSession()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
    // Inherited values would point the daemons at the surrounding desktop instead of the private
    // folder.
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    env.remove(QStringLiteral("PIPEWIRE_REMOTE"));
    env.remove(QStringLiteral("PIPEWIRE_RUNTIME_DIR"));
    m_process.setProcessEnvironment(env);
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    // Its own process group, so the daemon and the session manager end with it.
    m_process.setChildProcessModifier([] { ::setsid(); });
    m_process.start(QStringLiteral("dbus-run-session"),
        { QStringLiteral("--"), QStringLiteral("sh"), QStringLiteral("-c"),
            QStringLiteral("pipewire & sleep 0.3; wireplumber & wait") });
}

PipeWireSession::~PipeWireSession()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    // After setsid the child leads its group, so its process id is also the group id and the
    // negated value signals the whole group.
    const qint64 group = m_process.processId();
    if (group > 0)
        ::kill(-pid_t(group), SIGTERM);
    if (!m_process.waitForFinished(5000) && group > 0) {
        ::kill(-pid_t(group), SIGKILL);
        m_process.waitForFinished(2000);
    }
}

bool PipeWireSession::waitUntilReady(int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    const QString socket = m_runtime.filePath(QStringLiteral("pipewire-0"));
    // The clock is read only between passes, so a slow pw-cli can stretch the wait beyond
    // timeoutMs by up to about 5 s.
    while (clock.elapsed() < timeoutMs) {
        // The session manager announces itself in the daemon's node list.
        if (QFileInfo::exists(socket) && nodes().contains(QStringLiteral("Dummy-Driver")))
            return true;
        QThread::msleep(100);
    }
    return false;
}

QString PipeWireSession::nodes() const
{
    QProcess cli;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
    cli.setProcessEnvironment(env);
    cli.start(QStringLiteral("pw-cli"), { QStringLiteral("ls"), QStringLiteral("Node") });
    cli.waitForFinished(5000);
    return QString::fromUtf8(cli.readAllStandardOutput());
}

QString PipeWireSession::log() const
{
    // Reading drains the buffer, so each call returns only what was printed since the one before.
    return QString::fromUtf8(const_cast<QProcess &>(m_process).readAll());
}
