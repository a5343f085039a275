// SPDX-License-Identifier: MIT
#pragma once

#include <thread>
#include <vector>

// Does, off the event loop and before any peer exists, the engine's one-time
// work that otherwise lands between a camera's admission and its first frame:
// loading the transport plugins (ICE, SRTP, DTLS), generating the process's
// DTLS certificate, which the DTLS plugin creates once and shares, and
// loading the codec plugins. Measured: about 590 ms on the camera between
// applying the offer and creating the answer, nearly all of it in the
// transport loads and the certificate; and on the receiver, 260 ms between
// the first video packet and its decoder being ready (loading the decoder's
// plugin inside the engine's pad-added), while the packets behind it waited
// and then came out as one burst.
//
// The first one made in a process does the work (so a program can start it
// before anything else); later ones do nothing.
class EngineWarmup {
public:
    // Which codec branches a process will build: a camera only sends, a
    // receiver only receives; the window may do either.
    enum class Media { sending, receiving, both };

    explicit EngineWarmup(Media media = Media::both);
    // Waits for the work: it is bounded, and nothing of the engine may be
    // unloaded under it.
    ~EngineWarmup();

    EngineWarmup(const EngineWarmup &) = delete;
    EngineWarmup &operator=(const EngineWarmup &) = delete;

private:
    std::vector<std::thread> m_threads;
};
