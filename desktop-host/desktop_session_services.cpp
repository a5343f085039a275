// SPDX-License-Identifier: MIT
#include "desktop_session_services.h"

// Builds the session services over the given camera host, with receiver as the default role.
SessionServices desktopSessionServices(Messenger &messenger, VirtualCameraHost &virtualCameraHost)
{
    SessionServices services(messenger, &virtualCameraHost);
    services.defaultRole = LinkRole::receiver;
    return services;
}
