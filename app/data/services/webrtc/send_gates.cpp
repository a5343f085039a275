// SPDX-License-Identifier: MIT
#include "data/services/webrtc/send_gates.h"

#include "data/services/webrtc/send_gate.h"

#include <utility>

// Hands the link's one-way opening to each gate, whether it was added before or after. The shared
// mutex keeps adding and opening from interleaving, so a gate cannot miss it.
void SendGates::add(const std::shared_ptr<SendGate> &gate)
{
    std::lock_guard lock(m_mutex);
    m_gates.push_back(gate);
    if (m_linkUp)
        gate->openLink();
}

void SendGates::openLink()
{
    std::lock_guard lock(m_mutex);
    if (!std::exchange(m_linkUp, true)) {
        for (const auto &gate : m_gates)
            gate->openLink();
    }
}

void SendGates::release()
{
    std::lock_guard lock(m_mutex);
    for (const auto &gate : m_gates)
        gate->release();
    m_gates.clear();
}
