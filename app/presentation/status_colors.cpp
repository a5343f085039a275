// SPDX-License-Identifier: MIT
#include "presentation/status_colors.h"

// Maps a link phase to its colour; idle and waiting share the translucent white after the switch,
// where a value outside the enum would also end up.
QColor StatusColors::forPhase(const AppTheme &theme, LinkPhase phase)
{
    switch (phase) {
    case LinkPhase::connected:
        return theme.colorScheme().primary;
    case LinkPhase::failed:
        return AppTheme::failedStatus;
    case LinkPhase::preparing:
    case LinkPhase::connecting:
        return theme.colorScheme().secondary;
    case LinkPhase::idle:
    case LinkPhase::waiting:
        break;
    }
    return AppTheme::white(0.54);
}
