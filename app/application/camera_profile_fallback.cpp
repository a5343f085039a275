// SPDX-License-Identifier: MIT
#include "application/camera_profile_fallback.h"

#include "domain/errors/state_error.h"

// Walks the fallback chain from the starting profile, awaiting one open at a time, and answers the
// first profile that opens without throwing. A failure is kept as an exception pointer, so one
// that no lower profile cures is rethrown unchanged.
QCoro::Task<const CameraQualityProfile *> openWithProfileFallback(const CameraQualityProfile &start,
    const std::function<QCoro::Task<>(const CameraQualityProfile &)> &open,
    std::optional<QString> (*refusal)(const std::exception_ptr &), QString noneOpened)
{
    QString lastRefusal;
    for (const CameraQualityProfile *candidate : CameraQualityProfile::fallbackChain(start)) {
        std::exception_ptr failure;
        try {
            co_await open(*candidate);
            co_return candidate;
        } catch (...) {
            failure = std::current_exception();
        }
        const std::optional<QString> text = refusal(failure);
        if (!text)
            std::rethrow_exception(failure);
        lastRefusal = *text;
    }
    // Each refusal overwrites the one before, so the text ends with that of the last profile
    // tried.
    throw StateError(noneOpened + lastRefusal);
}
