// SPDX-License-Identifier: MIT
#include "desktop_session_services.h"

SessionServices desktopSessionServices(Messenger &messenger)
{
    SessionServices services(messenger);
    services.defaultRole = LinkRole::receiver;
    return services;
}
