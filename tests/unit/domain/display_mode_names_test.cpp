// SPDX-License-Identifier: MIT
// The framing and orientation names are stored in settings and sent between
// the devices: an old settings file and the other device must still read them.
#include "domain/models/crop_mode.h"
#include "domain/models/orientation_mode.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace {

TEST(DisplayModeNamesTest, CropModesKeepTheirStoredNames)
{
    const std::pair<CropMode, const char *> names[]
        = { { CropMode::fit, "fit" }, { CropMode::fill, "fill" }, { CropMode::free, "free" } };
    for (const auto &[mode, name] : names) {
        EXPECT_EQ(cropModeName(mode), QLatin1String(name));
        EXPECT_EQ(cropModeFromName(QString::fromLatin1(name)), mode) << name;
    }
    EXPECT_EQ(cropModeFromName(u"Fill"), std::nullopt);
    EXPECT_EQ(cropModeFromName(u""), std::nullopt);
}

TEST(DisplayModeNamesTest, OrientationModesKeepTheirNamesAndTurns)
{
    struct Case {
        OrientationMode mode;
        const char *name;
        int rotation;
    };
    const Case cases[] = {
        { OrientationMode::automatic, "auto", 0 },
        { OrientationMode::portrait, "portrait", 0 },
        { OrientationMode::landscape, "landscape", 90 },
        { OrientationMode::reversePortrait, "reversePortrait", 180 },
        { OrientationMode::reverseLandscape, "reverseLandscape", 270 },
    };
    for (const Case &c : cases) {
        EXPECT_EQ(orientationModeName(c.mode), QLatin1String(c.name));
        EXPECT_EQ(orientationModeFromName(QString::fromLatin1(c.name)), c.mode) << c.name;
        EXPECT_EQ(orientationModeRotation(c.mode), c.rotation) << c.name;
    }
    EXPECT_EQ(orientationModeFromName(u"automatic"), std::nullopt);
    EXPECT_EQ(orientationModeFromName(u"upsideDown"), std::nullopt);
}

} // namespace
