// SPDX-License-Identifier: MIT
#pragma once

#include <thread>

// Does, off the event loop and before any peer exists, the engine's one-time
// work that otherwise lands between a camera's admission and its first frame:
// loading the transport plugins (ICE, SRTP, DTLS) and generating the process's
// DTLS certificate, which the DTLS plugin creates once and shares. Measured on
// the camera side: about 590 ms between applying the offer and creating the
// answer, nearly all of it in these loads.
class EngineWarmup {
public:
    EngineWarmup();
    // Waits for the work: it is bounded, and nothing of the engine may be
    // unloaded under it.
    ~EngineWarmup();

    EngineWarmup(const EngineWarmup &) = delete;
    EngineWarmup &operator=(const EngineWarmup &) = delete;

private:
    std::thread m_thread;
};
