// SPDX-License-Identifier: MIT
#include "domain/models/session_state.h"

QString sessionStateName(SessionState state)
{
    switch (state) {
    case SessionState::idle:
        return QStringLiteral("idle");
    case SessionState::preparing:
        return QStringLiteral("preparing");
    case SessionState::waiting:
        return QStringLiteral("waiting");
    case SessionState::connecting:
        return QStringLiteral("connecting");
    case SessionState::live:
        return QStringLiteral("live");
    case SessionState::interrupted:
        return QStringLiteral("interrupted");
    case SessionState::left:
        return QStringLiteral("left");
    case SessionState::failed:
        return QStringLiteral("failed");
    }
    return {};
}
