// SPDX-License-Identifier: MIT
#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <optional>

// A PipeWire daemon with its session manager (WirePlumber) under a private
// session bus, in a runtime folder of its own: the desktop a virtual camera
// publishes to and video apps read from. Everything it started ends with it.
class PipeWireSession {
public:
    // Why the session cannot be had here (a program or plug-in missing).
    static std::optional<QString> unavailableReason();

    PipeWireSession();
    ~PipeWireSession();

    // Whether the daemon answers; waits for its socket up to `timeoutMs`.
    bool waitUntilReady(int timeoutMs);
    // The folder to hand to clients as XDG_RUNTIME_DIR (or PIPEWIRE_RUNTIME_DIR).
    QString runtimeDirectory() const { return m_runtime.path(); }
    // The nodes' names and descriptions as `pw-cli ls Node` prints them.
    QString nodes() const;
    QString log() const;

private:
    QTemporaryDir m_runtime;
    QProcess m_process;
};
