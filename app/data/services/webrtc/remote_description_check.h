// SPDX-License-Identifier: MIT
#pragma once

class EngineDescription;

// What a peer's description must be before the engine sees it. webrtcbin
// pairs media sections with transceivers by media id alone: a repeated id
// leaves one section without a transceiver, and the first packet that
// arrives for that section makes the engine dereference a null transceiver
// on a streaming thread. A description it cannot pair section by section
// therefore never reaches it. Each check throws an EngineError that says
// what is wrong.
class RemoteDescriptionCheck {
public:
    // Every media section has exactly one media id, no two the same, and
    // candidates that are ICE candidates; the BUNDLE group names only those
    // ids, and the session has at most one set of ICE credentials.
    static void checkOffer(const EngineDescription &offer);
    // As an offer, and it answers `ourOffer` (the engine's local
    // description) section by section: the same count, kinds and ids in the
    // same order.
    static void checkAnswer(const EngineDescription &answer, const EngineDescription &ourOffer);
};
