// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <optional>

typedef struct _GstElement GstElement;

// The first error that `pipeline` posted and nobody took yet, in the
// element's own words (the details go to the log under `owner`).
std::optional<QString> takePipelineError(GstElement *pipeline, const char *owner);
