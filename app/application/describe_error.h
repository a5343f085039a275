// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <exception>

// The text a failure status shows for a causing error.
QString describeError(const std::exception_ptr &error);
