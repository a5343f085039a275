// SPDX-License-Identifier: MIT
#include "core/theme/app_theme.h"

AppColorScheme AppTheme::seedScheme()
{
    // Tones of the dark Material scheme for the lime seed: accents at tone 80,
    // the colours on them at tone 20, surfaces from the neutral palette.
    return AppColorScheme {
        QColor::fromRgba(0xFFB1D35C), // primary
        QColor::fromRgba(0xFF243600), // onPrimary
        QColor::fromRgba(0xFFC1CBA9), // secondary
        QColor::fromRgba(0xFF2B331B), // onSecondary
        surface,
        QColor::fromRgba(0xFFE3E3D9), // onSurface
        QColor::fromRgba(0xFFFFB4AB), // error
        QColor::fromRgba(0xFF690005), // onError
        true,
    };
}

AppTheme AppTheme::getTheme(const std::optional<AppColorScheme> &systemScheme)
{
    AppColorScheme scheme;
    if (systemScheme) {
        // The user's accent wins, but the app stays dark on every platform.
        scheme = *systemScheme;
    } else {
        scheme = seedScheme();
        scheme.primary = seed;
        scheme.secondary = secondaryAccent;
    }
    scheme.dark = true;
    scheme.surface = surface;
    return AppTheme(std::move(scheme));
}

QColor AppTheme::white(qreal opacity)
{
    QColor color(Qt::white);
    color.setAlphaF(static_cast<float>(opacity));
    return color;
}
