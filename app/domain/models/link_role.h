// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringView>

#include <optional>

// The role this installation plays in a session. The value names are also the
// stored and routed text forms, so they must never be renamed.
enum class LinkRole { camera, receiver };

QString linkRoleName(LinkRole role);
std::optional<LinkRole> linkRoleFromName(QStringView name);
