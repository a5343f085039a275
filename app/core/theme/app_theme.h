// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>
#include <QString>

#include <optional>

// The colours of a dark Material colour scheme that the app uses.
struct AppColorScheme {
    QColor primary;
    QColor onPrimary;
    QColor secondary;
    QColor onSecondary;
    QColor surface;
    QColor onSurface;
    QColor error;
    QColor onError;
    bool dark = true;

    friend bool operator==(const AppColorScheme &, const AppColorScheme &) = default;
};

// The app's one dark look. Built once per root from the system's accent scheme
// (absent where the platform offers none); QML reads it through the Theme
// singleton and never picks a colour of its own.
class AppTheme {
public:
    static inline const QColor seed = QColor::fromRgba(0xFFBEF264);
    static inline const QColor secondaryAccent = QColor::fromRgba(0xFF67E8F9);
    static inline const QColor surface = QColor::fromRgba(0xFF10131A);
    static inline const QColor pageBackground = QColor::fromRgba(0xFF07090E);
    static inline const QColor card = QColor::fromRgba(0xFF171B24);
    static inline const QColor failedStatus = QColor::fromRgba(0xFFFF7B7B);
    static inline const QString fontFamily = QStringLiteral("Inter");

    static AppTheme getTheme(const std::optional<AppColorScheme> &systemScheme);
    // The dark scheme generated from `seed` before the brand colours are
    // forced onto it.
    static AppColorScheme seedScheme();

    const AppColorScheme &colorScheme() const { return m_scheme; }

    QColor dividerColor() const { return white(0.08); }

    qreal snackBarRadius() const { return 14; }
    QColor snackBarBackground() const { return m_scheme.error; }
    int snackBarTextWeight() const { return 600; }

    QColor textFieldFill() const { return white(0.05); }
    qreal textFieldRadius() const { return 16; }
    QColor textFieldBorder() const { return white(0.08); }
    QColor textFieldFocusedBorder() const { return m_scheme.primary; }
    qreal textFieldFocusedBorderWidth() const { return 1.5; }

    QColor filledButtonColor() const { return m_scheme.primary; }
    qreal filledButtonRadius() const { return 16; }

    QColor cardColor() const { return card; }
    qreal cardElevation() const { return 0; }
    qreal cardRadius() const { return 24; }
    QColor cardBorder() const { return white(0.08); }

    static QColor white(qreal opacity);

private:
    explicit AppTheme(AppColorScheme scheme) : m_scheme(std::move(scheme)) { }

    AppColorScheme m_scheme;
};
