// SPDX-License-Identifier: MIT
#pragma once

#include "domain/models/camera_quality_profile.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <exception>
#include <functional>
#include <optional>

// Opens a camera at `start` or, when the device refuses that profile, at
// each lower one in turn. `refusal` names a failure that a lower profile may
// cure, and answers none for one that no profile will: that one is rethrown
// at once; `open` must outlive the walk. When every profile is refused, throws `StateError` with
// `noneOpened` and the last refusal. Answers the profile that opened.
QCoro::Task<const CameraQualityProfile *> openWithProfileFallback(const CameraQualityProfile &start,
    const std::function<QCoro::Task<>(const CameraQualityProfile &)> &open,
    std::optional<QString> (*refusal)(const std::exception_ptr &), QString noneOpened);
