// SPDX-License-Identifier: MIT
#include "domain/models/link_phase.h"

QString linkPhaseName(LinkPhase phase)
{
    switch (phase) {
    case LinkPhase::idle:
        return QStringLiteral("idle");
    case LinkPhase::preparing:
        return QStringLiteral("preparing");
    case LinkPhase::waiting:
        return QStringLiteral("waiting");
    case LinkPhase::connecting:
        return QStringLiteral("connecting");
    case LinkPhase::connected:
        return QStringLiteral("connected");
    case LinkPhase::failed:
        return QStringLiteral("failed");
    }
    return {};
}

std::optional<LinkPhase> linkPhaseFromName(QStringView name)
{
    for (LinkPhase phase : { LinkPhase::idle, LinkPhase::preparing, LinkPhase::waiting, LinkPhase::connecting,
             LinkPhase::connected, LinkPhase::failed }) {
        if (name == linkPhaseName(phase))
            return phase;
    }
    return std::nullopt;
}
