// SPDX-License-Identifier: MIT
#include "domain/models/link_transport.h"

QString linkTransportName(LinkTransport transport)
{
    switch (transport) {
    case LinkTransport::wifi:
        return QStringLiteral("wifi");
    case LinkTransport::usb:
        return QStringLiteral("usb");
    }
    return {};
}

std::optional<LinkTransport> linkTransportFromName(QStringView name)
{
    for (LinkTransport transport : { LinkTransport::wifi, LinkTransport::usb }) {
        if (name == linkTransportName(transport))
            return transport;
    }
    return std::nullopt;
}
