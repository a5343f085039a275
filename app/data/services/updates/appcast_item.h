// SPDX-License-Identifier: MIT
#pragma once

#include "domain/models/release_version.h"

#include <QByteArray>
#include <QUrl>

// One release the feed offers: its number, where to read about it, and the
// package with the length and Ed25519 signature it must have.
struct AppcastItem {
    ReleaseVersion version;
    QUrl releaseNotes;
    QUrl package;
    qint64 length = 0;
    // Raw 64 bytes, decoded from the feed's base64; empty when the feed's
    // was missing or malformed.
    QByteArray signature;
};
