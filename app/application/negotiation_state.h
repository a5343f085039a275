// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// Where a peer session stands in the offer/answer exchange; every incoming
// signalling message is checked against it.
enum class NegotiationState {
    closed, // no peer
    ready, // a peer, no description exchanged yet
    offering, // making our offer
    awaitingAnswer, // our offer went out
    applyingAnswer, // the answer to our offer is being applied
    answering, // applying the other side's offer and answering it
    stable, // an exchange completed; either side may offer again
};

QString negotiationStateName(NegotiationState state);
