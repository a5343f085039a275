// SPDX-License-Identifier: MIT
#include "core/theme/app_theme.h"

#include <gtest/gtest.h>

namespace {

// Builds the theme once without and once with a system colour scheme and compares the results as
// 0xAARRGGBB numbers, so the alpha byte counts too. A system scheme supplies primary and
// secondary, while the surface, the page background and the dark flag come out the same in both
// cases.
TEST(AppThemeTest, WithoutASystemSchemeTheBrandColoursAreExact)
{
    const AppTheme theme = AppTheme::getTheme(std::nullopt);
    EXPECT_EQ(theme.colorScheme().primary.rgba(), 0xFFBEF264);
    EXPECT_EQ(theme.colorScheme().secondary.rgba(), 0xFF67E8F9);
    EXPECT_EQ(theme.colorScheme().surface.rgba(), 0xFF10131A);
    EXPECT_TRUE(theme.colorScheme().dark);
    EXPECT_EQ(AppTheme::pageBackground.rgba(), 0xFF07090E);
    EXPECT_EQ(theme.cardColor().rgba(), 0xFF171B24);
    EXPECT_EQ(AppTheme::fontFamily, "Inter");
}

TEST(AppThemeTest, ASystemSchemeKeepsItsAccentsButTheAppStaysDark)
{
    // The seed scheme fills the fields this test leaves alone. The light surface and the cleared
    // dark flag set below differ from what is expected, so the checks fail if either is carried
    // over.
    AppColorScheme system = AppTheme::seedScheme();
    system.primary = QColor::fromRgba(0xFF3366FF);
    system.secondary = QColor::fromRgba(0xFFFF9900);
    system.surface = QColor::fromRgba(0xFFF5F5F5);
    system.dark = false;

    const AppTheme theme = AppTheme::getTheme(system);
    EXPECT_EQ(theme.colorScheme().primary.rgba(), 0xFF3366FF);
    EXPECT_EQ(theme.colorScheme().secondary.rgba(), 0xFFFF9900);
    EXPECT_EQ(theme.colorScheme().surface.rgba(), 0xFF10131A);
    EXPECT_TRUE(theme.colorScheme().dark);
    EXPECT_EQ(AppTheme::pageBackground.rgba(), 0xFF07090E);
    EXPECT_EQ(theme.textFieldFocusedBorder(), theme.colorScheme().primary);
}

} // namespace
