// SPDX-License-Identifier: MIT
#include "presentation/status_colors.h"

#include <gtest/gtest.h>

namespace {

// Checks the colours StatusColors gives for link phases, first with the theme built from no scheme
// and then with a scheme whose primary colour is replaced.
TEST(StatusColorsTest, EachPhaseHasItsPillColour)
{
    const AppTheme theme = AppTheme::getTheme(std::nullopt);
    const QColor neutral = StatusColors::forPhase(theme, LinkPhase::idle);
    EXPECT_EQ(neutral, AppTheme::white(0.54));
    EXPECT_EQ(StatusColors::forPhase(theme, LinkPhase::waiting), neutral) << "waiting and idle share the neutral pill";
    // rgba() packs a colour as 0xAARRGGBB, so the leading FF also checks that the pill is fully
    // opaque.
    EXPECT_EQ(StatusColors::forPhase(theme, LinkPhase::connected).rgba(), 0xFFBEF264);
    EXPECT_EQ(StatusColors::forPhase(theme, LinkPhase::failed).rgba(), 0xFFFF7B7B);
    EXPECT_EQ(StatusColors::forPhase(theme, LinkPhase::preparing).rgba(), 0xFF67E8F9);
    EXPECT_EQ(StatusColors::forPhase(theme, LinkPhase::connecting).rgba(), 0xFF67E8F9);
}

TEST(StatusColorsTest, ASystemAccentColoursTheConnectedPill)
{
    AppColorScheme system = AppTheme::seedScheme();
    // Nothing but primary differs from the seed scheme, so a changed connected colour can only
    // come from it.
    system.primary = QColor::fromRgba(0xFF3366FF);
    const AppTheme theme = AppTheme::getTheme(system);
    EXPECT_EQ(StatusColors::forPhase(theme, LinkPhase::connected).rgba(), 0xFF3366FF);
}

} // namespace
