// SPDX-License-Identifier: MIT
#pragma once

#include "domain/models/camera_control.h"
#include "domain/models/camera_page_link.h"
#include "domain/models/session_state.h"

#include <QString>

#include <cstdio>
#include <optional>
#include <vector>

class LinkStatus;

// One JSON object per line on standard output, "event" first, flushed at once
// so a reading process sees each event as it happens.
class JsonEventWriter {
public:
    explicit JsonEventWriter(std::FILE *out = stdout) : m_out(out) { }

    struct VideoStatistics {
        long long frames = 0;
        double fps = 0;
        int width = 0;
        int height = 0;
        std::optional<QString> quality;
        std::optional<double> latencyP50Ms;
        std::optional<double> latencyP95Ms;
        // Frames that came more than 200 ms after the one before, since the
        // previous event.
        int freezes = 0;
        // The longest of those gaps, in ms; 0 when there was none.
        qint64 longestFreezeMs = 0;
        // Each stamped frame's latency since the previous event; only when
        // asked for (KESTROVA_LATENCY_SAMPLES), for benchmarks.
        std::optional<std::vector<double>> latencySamplesMs;
    };

    void status(const LinkStatus &status, SessionState state) const;
    // The camera's controls as it listed them.
    void cameraControls(const CameraControls &controls) const;
    // The camera on the link is a remembered one (it came back without a
    // code, or was remembered just now); never its key.
    void rememberedCamera(const QString &id, const QString &name) const;
    // One answer of the camera, or a request refused before it was sent.
    void cameraControl(const CameraControlAnswer &answer) const;
    // The link carries the token: it is printed because showing it is what a
    // receiver is for (as its QR code is on screen); it never goes to a log.
    // With the camera page's address and certificate fingerprint when the
    // receiver serves it, null otherwise.
    void pairing(const QString &link, const std::optional<CameraPageLink> &cameraPage) const;
    void video(const VideoStatistics &statistics) const;
    // The received picture stopped arriving during a live session (with what
    // the window says then), or moves again (no message).
    void picture(bool stalled, const QString &message) const;
    // Whether the virtual camera is on after a switch.
    // "virtualCamera" or "virtualMicrophone": switched on or off, and the
    // host's own words on it.
    void virtualDevice(const char *device, bool enabled, const QString &message = {}) const;

private:
    std::FILE *m_out;
};
