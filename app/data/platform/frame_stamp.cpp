// SPDX-License-Identifier: MIT
#include "data/platform/frame_stamp.h"

#include <QDateTime>

#include <cstdlib>
#include <cstring>

namespace FrameStamp {

namespace {
constexpr quint64 kMarker = 0b1010;
constexpr quint8 kWhite = 235; // video-range white and black: what encoders keep
constexpr quint8 kBlack = 16;
} // namespace

bool fits(int width, int height)
{
    return width >= kBlocks * kBlockSize && height >= kBlockSize;
}

void write(quint8 *luma, int stride, int width, int height, qint64 captureMs)
{
    if (!fits(width, height))
        return;
    const quint64 bits = (kMarker << kTimeBits) | (quint64(captureMs) & ((quint64(1) << kTimeBits) - 1));
    for (int block = 0; block < kBlocks; ++block) {
        const bool one = (bits >> (kBlocks - 1 - block)) & 1;
        for (int row = 0; row < kBlockSize; ++row)
            std::memset(luma + row * stride + block * kBlockSize, one ? kWhite : kBlack, kBlockSize);
    }
}

namespace {

std::optional<qint64> readBlocks(const quint8 *luma, int stride, int width, int height, int blockSize)
{
    if (width < kBlocks * blockSize || height < blockSize)
        return std::nullopt;
    // The middle half of each block, both ways: edges blur under compression.
    const int inset = blockSize / 4;
    const int side = blockSize / 2;
    quint64 bits = 0;
    for (int block = 0; block < kBlocks; ++block) {
        int sum = 0;
        for (int row = inset; row < inset + side; ++row) {
            const quint8 *p = luma + row * stride + block * blockSize + inset;
            for (int col = 0; col < side; ++col)
                sum += p[col];
        }
        bits = (bits << 1) | (sum / (side * side) >= 128 ? 1 : 0);
    }
    if ((bits >> kTimeBits) != kMarker)
        return std::nullopt;
    return qint64(bits & ((quint64(1) << kTimeBits) - 1));
}

} // namespace

std::optional<qint64> read(const quint8 *luma, int stride, int width, int height)
{
    // A camera that steps its picture down on a weak link scales the stamp
    // with it: three quarters and half of the written size are read too. A
    // four-bit marker also turns up by chance where blocks of another size
    // are read, so a reading near the present wins over the first one found.
    constexpr qint64 kPlausibleMs = 3'600'000;
    std::optional<qint64> first;
    for (const int blockSize : { kBlockSize, kBlockSize * 3 / 4, kBlockSize / 2 }) {
        const std::optional<qint64> stamp = readBlocks(luma, stride, width, height, blockSize);
        if (stamp && std::abs(*stamp - nowMs()) < kPlausibleMs)
            return stamp;
        if (!first)
            first = stamp;
    }
    return first;
}

qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

} // namespace FrameStamp
