// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringView>

#include <optional>

// How far a link has come. Phases are only compared for equality: the order
// of the values carries no meaning.
enum class LinkPhase { idle, preparing, waiting, connecting, connected, failed };

QString linkPhaseName(LinkPhase phase);
std::optional<LinkPhase> linkPhaseFromName(QStringView name);
