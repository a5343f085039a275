// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

// The test camera's capture stamp as it appears on an X screen: the picture
// is scaled to the window it fills, so each of the 48 blocks along its top
// edge is some fractional number of screen pixels wide, wherever the picture
// happens to sit. Pixels are X's 32-bit ZPixmap at depth 24 (B, G, R, pad).
namespace ScreenStamp {

struct Image {
    const std::uint8_t *pixels = nullptr;
    int stride = 0; // bytes per row
    int width = 0;
    int height = 0;
};

// Where the stamp's first block starts on the screen, and its side.
struct Placement {
    int x = 0;
    int y = 0;
    double block = 16;

    // The screen area that holds all 48 blocks.
    int width() const;
    int height() const;
};

// The capture time in milliseconds when the marker is there; `image` holds
// the stamp's area, its top left at the placement's (x, y) minus `origin`.
std::optional<std::int64_t> read(const Image &image, const Placement &placement, int originX = 0, int originY = 0);

// Searches the whole image for a stamp whose time lies within `toleranceMs`
// of `nowMs`, trying the block sides in order; the placement returned is the
// middle of the positions that read, so small shifts keep reading.
std::optional<Placement> locate(
    const Image &image, const std::vector<double> &blockSides, std::int64_t nowMs, std::int64_t toleranceMs);

} // namespace ScreenStamp
