// SPDX-License-Identifier: MIT
// The session state table: every event in every state.
#include "application/sessions/session_event.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>

namespace {

using S = SessionState;
using E = SessionEvent;
// An expected cell without a state: nextSessionState() must return an empty optional. That differs
// from an event that leads back to the same state, such as peerConnected while live, which must
// return S::live.
constexpr std::optional<SessionState> ignored = std::nullopt;

// The position here is the row number in the table, so a new state needs its row at the same
// place. A missing last row would still compile: it would be filled with empty optionals and read
// as "ignored" throughout.
constexpr std::array states { S::idle, S::preparing, S::waiting, S::connecting, S::live, S::interrupted, S::left,
    S::failed };
// The position here is the column number in each row, so the two must be reordered together.
constexpr std::array events { E::prepared, E::joining, E::peerConnected, E::linkLost, E::otherSideLeft,
    E::backToWaiting, E::retried, E::gaveUp };

// One row per state, one column per event, in the order of the arrays above.
const std::array<std::array<std::optional<SessionState>, events.size()>, states.size()> table { {
    //   prepared    joining        peerConnected linkLost        otherSideLeft backToWaiting retried        gaveUp
    { ignored, ignored, ignored, ignored, ignored, ignored, ignored, ignored }, // idle
    { S::waiting, S::connecting, ignored, ignored, ignored, S::waiting, ignored, S::failed }, // preparing
    { S::waiting, S::connecting, S::live, ignored, ignored, S::waiting, ignored, S::failed }, // waiting
    { ignored, S::connecting, S::live, S::interrupted, S::left, S::waiting, S::connecting, S::failed }, // connecting
    { ignored, ignored, S::live, S::interrupted, S::left, S::waiting, S::connecting, S::failed }, // live
    { ignored, S::connecting, S::live, S::interrupted, S::left, S::waiting, S::connecting, S::failed }, // interrupted
    { ignored, S::connecting, S::live, S::interrupted, S::left, S::waiting, S::connecting, S::failed }, // left
    { ignored, S::connecting, S::live, S::failed, S::left, S::waiting, S::connecting, S::failed }, // failed
} };

// Row 4 with column 3, for instance, is linkLost while live and must give interrupted, while the
// same event in row 7 stays at failed.
TEST(SessionEventTest, EveryEventInEveryStateMovesByTheTable)
{
    for (std::size_t row = 0; row < states.size(); ++row) {
        for (std::size_t column = 0; column < events.size(); ++column) {
            const std::optional<SessionState> next = nextSessionState(states[row], events[column]);
            // Turns both sides into text so that a failure prints state names, and an empty
            // optional compares as "ignored".
            const auto name = [](const std::optional<SessionState> &state) {
                return state ? sessionStateName(*state).toStdString() : std::string("ignored");
            };
            EXPECT_EQ(name(next), name(table[row][column]))
                << sessionEventName(events[column]).toStdString() << " while "
                << sessionStateName(states[row]).toStdString();
        }
    }
}

} // namespace
