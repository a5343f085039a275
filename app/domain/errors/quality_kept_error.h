// SPDX-License-Identifier: MIT
#pragma once

#include "domain/errors/kestrova_error.h"

#include <exception>

// A quality change the camera could not make: it went back to the quality it
// ran before and stays live. The text says both.
class QualityKeptError : public KestrovaError {
public:
    using KestrovaError::KestrovaError;

    // Whether `failure` is one: the camera is still live.
    static bool isThe(const std::exception_ptr &failure)
    {
        try {
            std::rethrow_exception(failure);
        } catch (const QualityKeptError &) {
            return true;
        } catch (...) {
            return false;
        }
    }
};
