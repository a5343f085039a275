// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <optional>

class EngineDescription;

// What a peer's trickled candidate must be before the engine sees it.
// libnice reads candidate lines on trust (a TCP candidate without a tcptype
// makes it compare a null string), and webrtcbin keeps candidates for
// sections it does not know, waiting for a description that may never come.
// Each check throws an EngineError that says what is wrong.
class RemoteCandidateCheck {
public:
    // Whether `line` ("candidate:...", nothing around it) follows the ICE
    // candidate grammar in the spelling the engine reads.
    static bool isCandidate(const QString &line);
    // The line as the engine takes it ("candidate:..."), or nothing when the
    // text marks the end of candidates (empty, or "end-of-candidates").
    static std::optional<QString> candidateLine(const QString &text);
    // The index of the media section of `remote` the candidate belongs to:
    // its media id when it names one, else its line index.
    static unsigned mediaSection(
        const EngineDescription &remote, std::optional<int> lineIndex, const std::optional<QString> &mid);
};
