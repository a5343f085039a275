// SPDX-License-Identifier: MIT
#include "virtual_camera_framing.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace {

// Checks how a source size and the picture settings become a framing: a number of quarter turns, a
// mirror flag and a crop rectangle. The helper fills in settings a case does not care about, and
// one table goes through the three crop modes, with panning, turning and an empty rectangle among
// the cases.
VirtualCameraPicture picture(int rotation, bool mirror, CropMode mode, QPointF position = {},
    QRectF freeRect = QRectF(QPointF(0, 0), QPointF(1, 1)), QSize size = QSize(1280, 720))
{
    VirtualCameraPicture p;
    p.rotation = rotation;
    p.mirror = mirror;
    p.cropMode = mode;
    p.cropPosition = position;
    p.freeCropRect = freeRect;
    p.size = size;
    return p;
}

TEST(VirtualCameraFramingTest, TurnsMirrorsAndCutsAsTheStageShows)
{
    struct Case {
        const char *name;
        QSize source;
        VirtualCameraPicture picture;
        // Counted in whole steps of 90 degrees: 359 / 90 drops the remainder and gives 3.
        int turns;
        // In pixels of the turned source, so a 1280x720 source turned once is cut from 720x1280.
        QRect crop;
    };
    // Fill on the turned 720x1280 picture keeps 720 * 9 / 16 = 405 rows and leaves 875 to pan
    // over. Centred, the band runs from 437.5 to 842.5, rounded out to 436 and 844, so 408 rows.
    // Position -1 gives 0 to 405, rounded to 406; position 1 gives 875 to 1280, which starts at
    // 874. The free crop of the upper half takes 202.5 of the 405 rows, rounded out to 204.
    const QList<Case> cases {
        { "fit keeps the whole picture", { 1280, 720 }, picture(0, false, CropMode::fit), 0, { 0, 0, 1280, 720 } },
        { "fit turned keeps the whole turned picture", { 1280, 720 }, picture(90, true, CropMode::fit), 1,
            { 0, 0, 720, 1280 } },
        { "rotation counts whole quarter turns only", { 1280, 720 }, picture(359, false, CropMode::fit), 3,
            { 0, 0, 720, 1280 } },
        // A portrait picture covering a 16:9 frame: its full width, a band
        // of 405 rows (rounded out to even edges) from its centre.
        { "fill centred", { 1280, 720 }, picture(90, false, CropMode::fill), 1, { 0, 436, 720, 408 } },
        { "fill at the top end", { 1280, 720 }, picture(270, false, CropMode::fill, { 0, -1 }), 3,
            { 0, 0, 720, 406 } },
        { "fill at the bottom end", { 1280, 720 }, picture(270, false, CropMode::fill, { 0, 1 }), 3,
            { 0, 874, 720, 406 } },
        { "fill with matching shapes cuts nothing", { 1920, 1080 }, picture(0, false, CropMode::fill, { 1, 1 }), 0,
            { 0, 0, 1920, 1080 } },
        { "free crop: the chosen quarter of the stage", { 1280, 720 },
            picture(0, false, CropMode::free, {}, QRectF(QPointF(0.5, 0.5), QPointF(1, 1))), 0,
            { 640, 360, 640, 360 } },
        { "free crop lies on the fill layout", { 1280, 720 },
            picture(90, false, CropMode::free, { 0, -1 }, QRectF(QPointF(0, 0), QPointF(1, 0.5))), 1,
            { 0, 0, 720, 204 } },
        { "an empty free crop shows the whole stage", { 1280, 720 },
            picture(0, false, CropMode::free, {}, QRectF(QPointF(0.7, 0.2), QPointF(0.7, 0.9))), 0,
            { 0, 0, 1280, 720 } },
    };
    for (const Case &c : cases) {
        const VirtualCameraFraming framing = VirtualCameraFraming::of(c.source, c.picture);
        EXPECT_EQ(framing.quarterTurns, c.turns) << c.name;
        EXPECT_EQ(framing.mirror, c.picture.mirror) << c.name;
        EXPECT_EQ(framing.crop, c.crop) << c.name;
        // None of the three values is negative in these cases, so the sum is 0 only when each of
        // them is even.
        EXPECT_EQ(framing.crop.left() % 2 + framing.crop.top() % 2 + framing.crop.width() % 2, 0) << c.name;
    }
}

} // namespace
