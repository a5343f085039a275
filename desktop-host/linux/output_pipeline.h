// SPDX-License-Identifier: MIT
#pragma once

#include "data/platform/gst/gst_ptr.h"

#include <QString>

#include <optional>

// A pipeline of our own that feeds a desktop device (the virtual camera's,
// the virtual microphone's), described in gst-launch syntax: built once,
// started and stopped, its failures read in the element's own words.
class OutputPipeline {
public:
    // `owner` prefixes what goes to the log ("Kestrova virtual camera:").
    OutputPipeline(const QString &description, const char *owner);
    ~OutputPipeline();

    OutputPipeline(const OutputPipeline &) = delete;
    OutputPipeline &operator=(const OutputPipeline &) = delete;

    // Whether the description could be built.
    explicit operator bool() const { return bool(m_pipeline); }
    GstElementPtr byName(const char *name) const;

    // Main thread. False, with the reason in `error`, when an output could
    // not start; the pipeline is then stopped.
    bool start(QString &error);
    void stop();
    // Main thread: the first failure an element reported since the last call.
    std::optional<QString> takeError();

private:
    GstElementPtr m_pipeline;
    const char *m_owner;
};
