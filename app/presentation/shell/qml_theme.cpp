// SPDX-License-Identifier: MIT
#include "presentation/shell/qml_theme.h"

#include "presentation/shell/qml_types.h"
#include "presentation/status_colors.h"

QmlTheme *QmlTheme::create(QQmlEngine *, QJSEngine *)
{
    // One theme per root: the one its KestrovaApp built. The engine owns the
    // returned object.
    Q_ASSERT(KestrovaAppForeign::instance);
    return new QmlTheme(KestrovaAppForeign::instance->theme());
}

QColor QmlTheme::statusColor(const QString &phase) const
{
    return StatusColors::forPhase(m_theme, linkPhaseFromName(phase).value_or(LinkPhase::idle));
}

QColor QmlTheme::withAlpha(const QColor &color, qreal alpha) const
{
    QColor result = color;
    result.setAlphaF(static_cast<float>(color.alphaF() * alpha));
    return result;
}
