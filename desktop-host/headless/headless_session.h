// SPDX-License-Identifier: MIT
#pragma once

#include "domain/models/link_status.h"
#include "headless/frame_gap_counter.h"
#include "headless/json_event_writer.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>
#include <optional>

class SessionController;
class VideoRenderer;
class VirtualCameraService;

// What a window-less role has in common: it starts once the controller has
// loaded its settings, reports every status change, the hosted link and once a
// second the video statistics (as JSON lines or readable text), takes commands
// from standard input and ends the session on request. A start that fails
// leaves nothing running, so the program then ends with exitStartFailed,
// unless it was asked to stay.
class HeadlessSession : public QObject {
    Q_OBJECT

public:
    HeadlessSession(SessionController &controller, bool json, bool stay, QObject *parent = nullptr);
    ~HeadlessSession() override;

    // Waits for the controller and starts the role; returns at once.
    void run();
    // "quality ID", "pair", "virtual-camera on|off", "virtual-microphone on|off", "stop" or "quit"; anything
    // else is reported and ignored.
    void handleCommand(const QString &command, const QString &argument);
    // Ends the session, then reports `finished` with the exit code.
    void end(int exitCode);
    // Where "virtual-camera on|off" (and -microphone) reads the host's own words on what runs
    // and what is missing, so a camera that stays off says why.
    void setVirtualCameraStatus(std::shared_ptr<VirtualCameraService> service);

Q_SIGNALS:
    void finished(int exitCode);

protected:
    SessionController &controller() const { return m_controller; }
    bool json() const { return m_json; }
    bool ending() const { return m_ending; }
    // A line for a person; with --json it goes to the error stream so the
    // output stays one JSON object per line.
    void say(const QString &text) const;

    virtual QCoro::Task<> start() = 0;
    // "pair": a new one-time link. Only a receiver makes links.
    virtual QCoro::Task<> pair();
    virtual QCoro::Task<> changeQuality(QString id) = 0;
    // Seen once per change of the controller's status, after it is reported.
    virtual void statusChanged(const LinkStatus &status);
    // Runs `start` and ends the program when the start failed, unless asked
    // to stay. For the first start and any later one.
    QCoro::Task<> runStart();
    // The renderer whose frames are this role's video: received or sent.
    virtual VideoRenderer *videoRenderer() const = 0;
    virtual std::optional<QString> videoQuality() const = 0;
    // How the role shows a new pairing link besides the JSON event.
    virtual void showPairingLink(const QString &link, const std::optional<CameraPageLink> &cameraPage) const;
    // A command of the role's own; false when it is none of them.
    virtual bool takeCommand(const QString &command, const QString &argument);
    // Seen after every change of the controller, once the status is reported.
    virtual void sessionChanged();
    const JsonEventWriter &writer() const { return m_writer; }

private:
    QCoro::Task<> runTask();
    QCoro::Task<> endTask(int exitCode);
    QCoro::Task<> runCommand(QString command, QString argument);
    // Switches Kestrova Camera (or Kestrova Microphone) and reports the outcome.
    QCoro::Task<> switchVirtualDevice(bool camera, bool on);
    void onChanged();
    void reportVideo();

    SessionController &m_controller;
    bool m_json;
    bool m_stay;
    JsonEventWriter m_writer;
    QTimer m_videoTimer;
    std::optional<LinkStatus> m_lastStatus;
    QString m_lastLink;
    quint64 m_lastFrames = 0;
    // Per-frame latencies in each video event, for benchmarks.
    const bool m_latencySamples = !qEnvironmentVariableIsEmpty("KESTROVA_LATENCY_SAMPLES");
    quint64 m_lastStampedFrames = 0;
    FrameGapCounter m_gaps;
    std::shared_ptr<VirtualCameraService> m_virtualCameraStatus;
    bool m_pictureStalled = false;
    bool m_ending = false;
};
