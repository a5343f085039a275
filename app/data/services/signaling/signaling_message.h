// SPDX-License-Identifier: MIT
#pragma once

#include "domain/models/camera_control.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <variant>

// The messages both ends of a Wi-Fi session speak over the signalling socket.
// Only SignalingMessageCodec turns them into frames and back, so nothing else
// in the app handles JSON.

// The whole SDP of an offer, with the candidates gathered so far.
struct OfferMessage {
    QString sdp;
    friend bool operator==(const OfferMessage &, const OfferMessage &) = default;
};

// The reply to an offer; `quality` is the answering side's quality profile id.
struct AnswerMessage {
    QString sdp;
    std::optional<QString> quality;
    friend bool operator==(const AnswerMessage &, const AnswerMessage &) = default;
};

// One trickled ICE candidate.
struct CandidateMessage {
    QString candidate;
    std::optional<QString> mid;
    std::optional<int> lineIndex;
    friend bool operator==(const CandidateMessage &, const CandidateMessage &) = default;
};

// The quality profile id the camera now sends.
struct QualityMessage {
    QString quality;
    friend bool operator==(const QualityMessage &, const QualityMessage &) = default;
};

// The receiver asks the camera for another quality profile.
struct RequestQualityMessage {
    QString quality;
    friend bool operator==(const RequestQualityMessage &, const RequestQualityMessage &) = default;
};

// An orientation mode for the camera to take.
struct OrientationMessage {
    QString orientation;
    friend bool operator==(const OrientationMessage &, const OrientationMessage &) = default;
};

// The camera's controls and their live values ("camera_controls"); sent
// when the link is live and whenever the set or a value changes.
struct CameraControlsMessage {
    CameraControls controls;
    friend bool operator==(const CameraControlsMessage &, const CameraControlsMessage &) = default;
};

// The receiver asks for one control to change ("set_camera_control").
struct SetCameraControlMessage {
    CameraControlRequest request;
    friend bool operator==(const SetCameraControlMessage &, const SetCameraControlMessage &) = default;
};

// The camera's answer to one request ("camera_control").
struct CameraControlMessage {
    CameraControlAnswer answer;
    friend bool operator==(const CameraControlMessage &, const CameraControlMessage &) = default;
};

// The receiver offers to remember a camera it admitted with a code
// ("remember_offer"): its identity (its certificate's fingerprint) and name.
struct RememberOfferMessage {
    QString receiver;
    QString name;
    friend bool operator==(const RememberOfferMessage &, const RememberOfferMessage &) = default;
};

// The camera takes the offer ("remember_me") with the public half of its key
// (DER SubjectPublicKeyInfo) and its name.
struct RememberMeMessage {
    QByteArray publicKey;
    QString name;
    friend bool operator==(const RememberMeMessage &, const RememberMeMessage &) = default;
};

// The receiver's answer ("remembered"): the camera's id, or why not.
struct RememberedMessage {
    std::optional<QString> camera;
    QString refused;
    friend bool operator==(const RememberedMessage &, const RememberedMessage &) = default;
};

// A message of a known type whose members break the protocol in a way the
// receiving side must report (an offer without text "sdp", say), as opposed
// to one it ignores. `reason` is the sentence the session fails with.
struct MalformedMessage {
    QString reason;
    friend bool operator==(const MalformedMessage &, const MalformedMessage &) = default;
};

using SignalingMessage = std::variant<OfferMessage, AnswerMessage, CandidateMessage, QualityMessage,
    RequestQualityMessage, OrientationMessage, CameraControlsMessage, SetCameraControlMessage, CameraControlMessage,
    RememberOfferMessage, RememberMeMessage, RememberedMessage, MalformedMessage>;
