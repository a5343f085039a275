// SPDX-License-Identifier: MIT
#pragma once

#include <QtGlobal>

#include <optional>

// The capture-time stamp the test camera writes into every frame: 48 blocks
// of 16×16 luma pixels along the top edge, white = 1, black = 0, most
// significant bit first. Blocks 0–3 hold the marker 1,0,1,0; blocks 4–47 the
// wall-clock capture time in milliseconds (44 bits). Blocks survive lossy
// encoding, so the receiver can read the stamp back from decoded frames.
namespace FrameStamp {

constexpr int kBlockSize = 16;
constexpr int kBlocks = 48;
constexpr int kMarkerBits = 4;
constexpr int kTimeBits = 44;

// Frames narrower than the stamp or shorter than one block carry none.
bool fits(int width, int height);

// Writes the stamp into an 8-bit luma plane.
void write(quint8 *luma, int stride, int width, int height, qint64 captureMs);

// Reads a stamp back, also from a picture scaled down to three quarters or
// half after it was stamped; none when the marker is missing.
std::optional<qint64> read(const quint8 *luma, int stride, int width, int height);

qint64 nowMs();

} // namespace FrameStamp
