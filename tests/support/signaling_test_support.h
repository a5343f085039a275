// SPDX-License-Identifier: MIT
#pragma once

#include "data/services/signaling/local_signaling_service.h"
#include "data/services/signaling/signaling_listener.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <vector>

// Records what a LocalSignalingService reports, and lets a test wait for it
// without sleeping: every record emits `changed`. Messages are kept in their
// wire form, so tests read them as a peer would have sent them.
class SignalingRecorder : public QObject, public SignalingListener {
    Q_OBJECT

public:
    std::vector<nlohmann::json> messages;
    int peerConnected = 0;
    int disconnected = 0;
    // Runs after a peer-connected report was recorded.
    std::function<void()> peerConnectedHook;

    void onSignalingPeerConnected() override;
    void onSignalingMessage(const SignalingMessage &message) override;
    void onSignalingPeerDisconnected() override;

Q_SIGNALS:
    void changed();
};

// Runs the event loop until `condition` holds or `timeout` passes; wakes on
// every `changed` of `recorder` and on the end of `timeout`.
bool waitUntil(SignalingRecorder &recorder, const std::function<bool()> &condition,
    std::chrono::milliseconds timeout = std::chrono::seconds(10));

// A WebSocket upgrade request for `target` with the given extra header lines.
QByteArray upgradeRequest(const QByteArray &target, const QByteArray &extraHeaders = {});

// Sends `request` as it is to 127.0.0.1:`port` and returns the response head
// (or what came before the server closed, or before 10 s passed).
QByteArray rawExchange(quint16 port, const QByteArray &request);

// The status line of an HTTP response, e.g. "HTTP/1.1 401 Unauthorized".
QByteArray statusLine(const QByteArray &response);
