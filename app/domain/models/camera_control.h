// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <optional>
#include <vector>

// The span a range control moves in; a step of 0 moves freely.
struct CameraControlRange {
    double min = 0;
    double max = 0;
    double step = 0;
    friend bool operator==(const CameraControlRange &, const CameraControlRange &) = default;
};

// A point of the camera's own picture, before any turn, mirror or crop:
// 0..1 from its left and top edges.
struct CameraPoint {
    double x = 0.5;
    double y = 0.5;
    friend bool operator==(const CameraPoint &, const CameraPoint &) = default;
};

// One control of a camera with its live value: zoom, torch, focus,
// exposure, white_balance or point (where the camera focuses and meters),
// by the name both ends use on the wire.
struct CameraControl {
    QString name;
    // None for a switch (the torch), whose value is 1 for on and 0 for off,
    // and for the point.
    std::optional<CameraControlRange> range;
    double value = 0;
    // Present when the control has an automatic mode: whether it is on.
    std::optional<bool> automatic;
    // Present for the point control only: where it now is.
    std::optional<CameraPoint> point = std::nullopt;

    bool isPoint() const { return point.has_value(); }
    bool isSwitch() const { return !range && !point; }
    friend bool operator==(const CameraControl &, const CameraControl &) = default;
};

using CameraControls = std::vector<CameraControl>;

// What a receiver asks of one control: a number for a range, on or off for
// the switch, x and y for the point, or the automatic mode. `wrongType` marks a value or mode that
// came in a shape no control takes (text, a non-finite number): refused, never
// guessed at.
struct CameraControlRequest {
    static CameraControlRequest named(QString name)
    {
        CameraControlRequest request;
        request.name = std::move(name);
        return request;
    }

    QString name;
    std::optional<double> number;
    std::optional<bool> on;
    std::optional<bool> automatic;
    // Where the point control is to go (x and y as they came: the rules fit them).
    std::optional<CameraPoint> point;
    bool wrongType = false;
    friend bool operator==(const CameraControlRequest &, const CameraControlRequest &) = default;
};

// The camera's answer to a request: the control as it now stands, or why
// it refused (the value then is the one it kept).
struct CameraControlAnswer {
    CameraControl control;
    std::optional<QString> refused;
    // False when a refusal names no value: a control the camera does not have.
    bool valueKnown = true;
    friend bool operator==(const CameraControlAnswer &, const CameraControlAnswer &) = default;
};
