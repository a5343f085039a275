// SPDX-License-Identifier: MIT
#include "headless/camera_control_command.h"

#include <QStringList>

#include <cmath>

// Turns a command word and its argument into a request. An unknown word returns none before the
// argument is looked at; a known one returns a request that carries a single value, or wrongType
// when the argument does not fit. Point and torch have branches of their own, and the other four
// share the auto-or-number ending.
std::optional<CameraControlRequest> cameraControlCommand(const QString &command, const QString &argument)
{
    static const QStringList names { QStringLiteral("zoom"), QStringLiteral("torch"), QStringLiteral("focus"),
        QStringLiteral("exposure"), QStringLiteral("white-balance"), QStringLiteral("point") };
    if (!names.contains(command))
        return std::nullopt;
    CameraControlRequest request;
    // The wire's name; the command line's reads better with a hyphen.
    request.name = command == QLatin1String("white-balance") ? QStringLiteral("white_balance") : command;
    if (command == QLatin1String("point")) {
        // "point X Y": two numbers, 0..1 of the camera's own picture.
        const QStringList parts = argument.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // Both stay false unless there are exactly two parts, so "point 0.5" ends as wrongType.
        // The range is not checked: "point 2 3" still becomes a point.
        bool xNumber = false;
        bool yNumber = false;
        const double x = parts.size() == 2 ? parts[0].toDouble(&xNumber) : 0;
        const double y = parts.size() == 2 ? parts[1].toDouble(&yNumber) : 0;
        if (xNumber && yNumber && std::isfinite(x) && std::isfinite(y))
            request.point = CameraPoint { x, y };
        else
            request.wrongType = true;
        return request;
    }
    if (command == QLatin1String("torch")) {
        if (argument == QLatin1String("on") || argument == QLatin1String("off"))
            request.on = argument == QLatin1String("on");
        else
            request.wrongType = true;
        return request;
    }
    // Zoom comes through here too, so "zoom auto" gives an automatic request.
    if (argument == QLatin1String("auto")) {
        request.automatic = true;
        return request;
    }
    bool number = false;
    const double value = argument.toDouble(&number);
    if (number && std::isfinite(value))
        request.number = value;
    else
        request.wrongType = true;
    return request;
}
