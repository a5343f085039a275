// SPDX-License-Identifier: MIT
#pragma once

#include <memory>
#include <mutex>
#include <vector>

class SendGate;

// The send gates of one connection and whether its transport (ICE and DTLS)
// has connected. A gate added once the link is up opens at once, so a
// branch built in a renegotiation does not wait for a handshake that
// already happened. Safe from any thread.
class SendGates {
public:
    void add(const std::shared_ptr<SendGate> &gate);
    // The transport connected (for good): every gate opens.
    void openLink();
    // The gates hold their encoders' pads, whose probes hold the gates.
    void release();

private:
    std::mutex m_mutex;
    bool m_linkUp = false;
    std::vector<std::shared_ptr<SendGate>> m_gates;
};
