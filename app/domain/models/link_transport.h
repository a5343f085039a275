// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringView>

#include <optional>

// How the two devices are joined. The names are stored in settings and written
// into pairing links and routes.
enum class LinkTransport { wifi, usb };

QString linkTransportName(LinkTransport transport);
std::optional<LinkTransport> linkTransportFromName(QStringView name);
