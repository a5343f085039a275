// SPDX-License-Identifier: MIT
#include "data/platform/frame_stamp.h"

#include <QDateTime>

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

std::optional<qint64> read(const quint8 *luma, int stride, int width, int height)
{
    if (!fits(width, height))
        return std::nullopt;
    quint64 bits = 0;
    for (int block = 0; block < kBlocks; ++block) {
        // The middle 8×8 of each block: edges blur under compression.
        int sum = 0;
        for (int row = 4; row < 12; ++row) {
            const quint8 *p = luma + row * stride + block * kBlockSize + 4;
            for (int col = 0; col < 8; ++col)
                sum += p[col];
        }
        bits = (bits << 1) | (sum / 64 >= 128 ? 1 : 0);
    }
    if ((bits >> kTimeBits) != kMarker)
        return std::nullopt;
    return qint64(bits & ((quint64(1) << kTimeBits) - 1));
}

qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

} // namespace FrameStamp
