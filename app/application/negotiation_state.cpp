// SPDX-License-Identifier: MIT
#include "application/negotiation_state.h"

// Gives each negotiation state a fixed name, which the peer session puts into its log lines and
// error texts.
QString negotiationStateName(NegotiationState state)
{
    switch (state) {
    case NegotiationState::closed:
        return QStringLiteral("closed");
    case NegotiationState::ready:
        return QStringLiteral("ready");
    case NegotiationState::offering:
        return QStringLiteral("offering");
    case NegotiationState::awaitingAnswer:
        return QStringLiteral("awaitingAnswer");
    case NegotiationState::applyingAnswer:
        return QStringLiteral("applyingAnswer");
    case NegotiationState::answering:
        return QStringLiteral("answering");
    case NegotiationState::stable:
        return QStringLiteral("stable");
    }
    // Reached only by a value that is no enumerator. Without a default label, compilers can warn
    // when a new state lacks a case.
    return QString();
}
