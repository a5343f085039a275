// SPDX-License-Identifier: MIT
#pragma once

#include "data/services/signaling/signaling_endpoint.h"
#include "data/services/signaling/signaling_message.h"
#include "domain/models/network_device.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <optional>

class PairingInfo;
class RememberedCameraStore;
class SignalingListener;

// Carries the signalling of a Wi-Fi session: on the receiver it hosts a
// token-guarded endpoint that admits exactly one camera; on the camera it
// joins that endpoint. It moves typed messages and reports to its listener
// when the peer arrives, what it says and when its socket ends; it knows
// nothing of WebRTC or of sessions.
class SignalingService {
public:
    virtual ~SignalingService() = default;

    // Where reports go from now on; none drops them. The listener must
    // outlive the service or be replaced first.
    virtual void setListener(SignalingListener *listener) = 0;

    // Receiver side. Closes everything, arms `token` and listens on all IPv4
    // interfaces. Without `address`, the first discovered device's address is
    // used (throws SocketError when there is none). Binding failures throw
    // SocketError; the token then stays armed.
    virtual QCoro::Task<SignalingEndpoint> host(std::optional<QString> address, QString token) = 0;

    // Receiver side over a USB tunnel. Closes everything, arms `token` and
    // listens on the loopback only, at `port` (0 for a free one), serving
    // the camera page in plain HTTP with its signalling beside it: the
    // phone's browser reaches it as its own localhost, where no certificate
    // is needed. Binding failures throw SocketError.
    virtual QCoro::Task<SignalingEndpoint> hostOnLoopback(quint16 port, QString token) = 0;

    // Camera side. Closes everything and connects to the pairing record's
    // address with the token. Throws SocketError "The receiver did not
    // respond." after 8 seconds, or the transport's error text when the
    // receiver refuses or cannot be reached.
    virtual QCoro::Task<void> join(PairingInfo pairing) = 0;

    // Receiver side: lets the cameras in `store` join without a code by
    // proving their keys; none admits codes only. The store must outlive
    // the service or be replaced first.
    virtual void setRememberedCameras(RememberedCameraStore *store) { (void)store; }

    // Receiver side: the remembered camera admitted (with a ticket its key
    // earned rather than the code), while it is attached.
    virtual std::optional<QString> admittedCamera() const { return std::nullopt; }

    // Sends one message if the socket is open; drops it silently otherwise.
    // Never waits.
    virtual void send(const SignalingMessage &message) = 0;

    // Ends the socket, the server and the armed token. A close we asked for
    // is never reported as the peer leaving.
    virtual QCoro::Task<void> close() = 0;

    // The machine's private IPv4 addresses that can go into a pairing link,
    // Wi-Fi first. Throws SocketError "No usable local network connection was
    // found." when there is none. Independent of the instance's state.
    virtual QList<NetworkDevicePtr> discoverNetworkDevices() const = 0;
};
