// SPDX-License-Identifier: MIT
#pragma once

#include "core/theme/app_theme.h"
#include "domain/models/link_phase.h"

#include <QColor>

// The status pill's colour for each phase of the link; its fill, border and
// dot derive from it. The theme holds the colours, this picks among them.
class StatusColors {
public:
    static QColor forPhase(const AppTheme &theme, LinkPhase phase);
};
