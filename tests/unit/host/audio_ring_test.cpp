// SPDX-License-Identifier: MIT
#include "linux/audio_ring.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace {

// Mono frames numbered from `first`, so what comes out tells where it came from.
std::vector<int16_t> numbered(int first, int frames)
{
    std::vector<int16_t> samples(size_t(frames), 0);
    std::iota(samples.begin(), samples.end(), int16_t(first));
    return samples;
}

std::vector<int16_t> take(AudioRing &ring, int frames, int keep, int *sound = nullptr)
{
    std::vector<int16_t> out(size_t(frames), -1);
    const int got = ring.read(out.data(), frames, keep);
    if (sound)
        *sound = got;
    return out;
}

} // namespace

TEST(AudioRingTest, GivesSoundInOrderAcrossTheWrapThenSilence)
{
    AudioRing ring(8, 1);
    ring.write(numbered(1, 6).data(), 6);
    EXPECT_EQ(take(ring, 4, 100), numbered(1, 4));
    ring.write(numbered(7, 5).data(), 5); // wraps past the end of the room
    int sound = 0;
    EXPECT_EQ(take(ring, 9, 100, &sound), (std::vector<int16_t> { 5, 6, 7, 8, 9, 10, 11, 0, 0 }));
    EXPECT_EQ(sound, 7);
    EXPECT_EQ(take(ring, 3, 100, &sound), (std::vector<int16_t> { 0, 0, 0 }));
    EXPECT_EQ(sound, 0);
}

TEST(AudioRingTest, AReaderThatFellBehindSkipsToTheNewestItMayKeep)
{
    AudioRing ring(64, 1);
    ring.write(numbered(1, 40).data(), 40);
    // 40 wait; a read of 10 keeping 5 drops the oldest 25.
    EXPECT_EQ(take(ring, 10, 5), numbered(26, 10));
    EXPECT_EQ(ring.waiting(), 5);
}

TEST(AudioRingTest, WhenTheRoomRunsOutTheOldestGivesWay)
{
    AudioRing ring(8, 2);
    std::vector<int16_t> stereo;
    for (int frame = 1; frame <= 11; ++frame)
        stereo.insert(stereo.end(), { int16_t(frame), int16_t(-frame) });
    ring.write(stereo.data(), 5);
    ring.write(stereo.data() + 10, 6); // frames 6..11: frames 1..3 give way
    EXPECT_EQ(ring.waiting(), 8);
    std::vector<int16_t> out(4, 0);
    ring.read(out.data(), 2, 100);
    EXPECT_EQ(out, (std::vector<int16_t> { 4, -4, 5, -5 }));
    // A piece larger than the room keeps only its newest frames.
    AudioRing small(4, 2);
    small.write(stereo.data(), 11);
    std::vector<int16_t> newest(8, 0);
    small.read(newest.data(), 4, 100);
    EXPECT_EQ(newest, (std::vector<int16_t> { 8, -8, 9, -9, 10, -10, 11, -11 }));
}
