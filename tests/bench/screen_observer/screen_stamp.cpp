// SPDX-License-Identifier: MIT
#include "screen_stamp.h"

#include <cmath>
#include <cstdlib>

namespace ScreenStamp {

namespace {

// Four marker bits followed by 44 time bits fill the 48 blocks, highest bit leftmost.
constexpr int kBlocks = 48;
constexpr int kTimeBits = 44;
constexpr std::uint64_t kMarker = 0b1010;

int lumaAt(const Image &image, int x, int y)
{
    const std::uint8_t *p = image.pixels + std::ptrdiff_t(y) * image.stride + std::ptrdiff_t(x) * 4;
    // The weights add up to 256, so the shift by 8 brings the result back to 0..255.
    return (29 * p[0] + 150 * p[1] + 77 * p[2]) >> 8;
}

// Mean luma over the middle half of a block, both ways: scaling and
// compression blur the edges, and a fractional block side rounds them.
bool blockIsWhite(const Image &image, double left, double top, double side)
{
    const int x0 = int(std::lround(left + side / 4));
    // At least one pixel is sampled however small the side. With left 0 and side 24 the columns
    // are 6 to 17.
    const int x1 = std::max(x0 + 1, int(std::lround(left + side * 3 / 4)));
    const int y0 = int(std::lround(top + side / 4));
    const int y1 = std::max(y0 + 1, int(std::lround(top + side * 3 / 4)));
    int sum = 0;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x)
            sum += lumaAt(image, x, y);
    }
    // Compares the sum with 128 times the pixel count instead of dividing: 12 by 12 pixels need
    // 18432.
    return sum >= 128 * (x1 - x0) * (y1 - y0);
}

bool fitsAt(const Image &image, double left, double top, double side)
{
    return left >= 0 && top >= 0 && left + kBlocks * side <= image.width && top + side <= image.height;
}

// The centre pixel of each marker block: a cheap test before a full read.
bool markerLikely(const Image &image, int x, int y, double side)
{
    // No bounds check here: locate keeps x and y within the range where the stamp fits. At side 24
    // the centres lie 12, 36, 60 and 84 pixels right of x.
    const int cy = y + int(side / 2);
    for (int block = 0; block < 4; ++block) {
        const bool white = lumaAt(image, x + int((block + 0.5) * side), cy) >= 128;
        if (white != ((kMarker >> (3 - block)) & 1))
            return false;
    }
    return true;
}

} // namespace

int Placement::width() const
{
    return int(std::ceil(kBlocks * block));
}

int Placement::height() const
{
    return int(std::ceil(block));
}

std::optional<std::int64_t> read(const Image &image, const Placement &placement, int originX, int originY)
{
    // The placement is in screen coordinates. For a strip grabbed at the placement itself, both
    // offsets become 0.
    const double left = placement.x - originX;
    const double top = placement.y - originY;
    if (!fitsAt(image, left, top, placement.block))
        return std::nullopt;
    std::uint64_t bits = 0;
    for (int block = 0; block < kBlocks; ++block)
        bits = (bits << 1) | (blockIsWhite(image, left + block * placement.block, top, placement.block) ? 1 : 0);
    // After 48 shifts the first four blocks sit in bits 47 to 44, above the time.
    if ((bits >> kTimeBits) != kMarker)
        return std::nullopt;
    return std::int64_t(bits & ((std::uint64_t(1) << kTimeBits) - 1));
}

std::optional<Placement> locate(
    const Image &image, const std::vector<double> &blockSides, std::int64_t nowMs, std::int64_t toleranceMs)
{
    for (const double side : blockSides) {
        // The last position where all blocks fit: 1920 pixels and side 24 give 1920 - 1152 = 768.
        // A stamp clearly too large gives a negative limit and the loops do not run.
        const int lastX = int(image.width - kBlocks * side);
        const int lastY = int(image.height - side);
        for (int y = 0; y <= lastY; ++y) {
            for (int x = 0; x <= lastX; ++x) {
                if (!markerLikely(image, x, y, side))
                    continue;
                const std::optional<std::int64_t> stamp = read(image, Placement { x, y, side });
                // Picture content can match the four marker bits by chance; the time check rules
                // out nearly all of that.
                if (!stamp || std::llabs(*stamp - nowMs) > toleranceMs)
                    continue;
                // (x, y) is the top-left-most position that reads; the block's
                // middle lies about half of the positions that read further on.
                int right = x;
                // A failed read is an empty optional, which never equals the stamp, so it ends the
                // walk too. If x is 234 and the last good position 245, the placement gets 239.
                while (right + 1 <= lastX && read(image, Placement { right + 1, y, side }) == stamp)
                    ++right;
                int bottom = y;
                while (bottom + 1 <= lastY && read(image, Placement { x, bottom + 1, side }) == stamp)
                    ++bottom;
                return Placement { (x + right) / 2, (y + bottom) / 2, side };
            }
        }
    }
    return std::nullopt;
}

} // namespace ScreenStamp
