// SPDX-License-Identifier: MIT
#include "domain/models/link_role.h"

QString linkRoleName(LinkRole role)
{
    switch (role) {
    case LinkRole::camera:
        return QStringLiteral("camera");
    case LinkRole::receiver:
        return QStringLiteral("receiver");
    }
    return {};
}

std::optional<LinkRole> linkRoleFromName(QStringView name)
{
    for (LinkRole role : { LinkRole::camera, LinkRole::receiver }) {
        if (name == linkRoleName(role))
            return role;
    }
    return std::nullopt;
}
