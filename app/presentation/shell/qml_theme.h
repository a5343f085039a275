// SPDX-License-Identifier: MIT
#pragma once

#include "core/theme/app_theme.h"

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

// Gives QML read-only access to the app's colours, radii and font names through one singleton. The
// QML engine calls create(), which copies the theme of the running KestrovaApp, and the getters
// then answer from that copy or from AppTheme's static values. The app object must therefore be
// registered before the first QML expression reads Theme. Status colours take a detour: the phase
// name is parsed first, and a name that does not parse is coloured as idle.
class QJSEngine;
class QQmlEngine;

// The app's theme as QML reads it. Colours come from AppTheme only, so a
// screen never invents one.
class QmlTheme : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Theme)
    QML_SINGLETON
    Q_PROPERTY(QColor primary READ primary CONSTANT)
    Q_PROPERTY(QColor onPrimary READ onPrimary CONSTANT)
    Q_PROPERTY(QColor secondary READ secondary CONSTANT)
    Q_PROPERTY(QColor surface READ surface CONSTANT)
    Q_PROPERTY(QColor onSurface READ onSurface CONSTANT)
    Q_PROPERTY(QColor error READ error CONSTANT)
    Q_PROPERTY(QColor pageBackground READ pageBackground CONSTANT)
    Q_PROPERTY(QColor card READ card CONSTANT)
    Q_PROPERTY(QColor cardBorder READ cardBorder CONSTANT)
    Q_PROPERTY(qreal cardRadius READ cardRadius CONSTANT)
    Q_PROPERTY(QColor divider READ divider CONSTANT)
    Q_PROPERTY(QColor muted READ muted CONSTANT)
    Q_PROPERTY(qreal buttonRadius READ buttonRadius CONSTANT)
    Q_PROPERTY(qreal textFieldRadius READ textFieldRadius CONSTANT)
    Q_PROPERTY(QColor textFieldFill READ textFieldFill CONSTANT)
    Q_PROPERTY(QColor textFieldBorder READ textFieldBorder CONSTANT)
    Q_PROPERTY(qreal textFieldFocusedBorderWidth READ textFieldFocusedBorderWidth CONSTANT)
    Q_PROPERTY(qreal snackBarRadius READ snackBarRadius CONSTANT)
    Q_PROPERTY(QString fontFamily READ fontFamily CONSTANT)
    Q_PROPERTY(QString iconFontFamily READ iconFontFamily CONSTANT)

public:
    // Copies the theme, so the caller's object need not outlive this one, and later changes to it
    // do not show here. That fits the CONSTANT properties, which have no change signal to make
    // bindings read again.
    explicit QmlTheme(const AppTheme &theme, QObject *parent = nullptr) : QObject(parent), m_theme(theme) { }
    // Found by name by the QML engine because of QML_SINGLETON; renaming it or changing its
    // parameters breaks that lookup.
    static QmlTheme *create(QQmlEngine *engine, QJSEngine *);

    QColor primary() const { return m_theme.colorScheme().primary; }
    QColor onPrimary() const { return m_theme.colorScheme().onPrimary; }
    QColor secondary() const { return m_theme.colorScheme().secondary; }
    QColor surface() const { return m_theme.colorScheme().surface; }
    QColor onSurface() const { return m_theme.colorScheme().onSurface; }
    QColor error() const { return m_theme.colorScheme().error; }
    // A static of AppTheme, so it is the same whichever theme was copied.
    QColor pageBackground() const { return AppTheme::pageBackground; }
    QColor card() const { return m_theme.cardColor(); }
    QColor cardBorder() const { return m_theme.cardBorder(); }
    qreal cardRadius() const { return m_theme.cardRadius(); }
    QColor divider() const { return m_theme.dividerColor(); }
    // Secondary text on the dark pages.
    QColor muted() const { return AppTheme::white(0.64); }
    qreal buttonRadius() const { return m_theme.filledButtonRadius(); }
    qreal textFieldRadius() const { return m_theme.textFieldRadius(); }
    QColor textFieldFill() const { return m_theme.textFieldFill(); }
    QColor textFieldBorder() const { return m_theme.textFieldBorder(); }
    qreal textFieldFocusedBorderWidth() const { return m_theme.textFieldFocusedBorderWidth(); }
    qreal snackBarRadius() const { return m_theme.snackBarRadius(); }
    QString fontFamily() const { return AppTheme::fontFamily; }
    QString iconFontFamily() const { return QStringLiteral("Material Icons"); }

    // The status pill's colour for a phase name ("idle", "failed", …).
    Q_INVOKABLE QColor statusColor(const QString &phase) const;
    // Scales the colour's own alpha instead of replacing it: a colour at 0.5 with alpha 0.5 comes
    // out at 0.25, and an opaque one at 0.5. Keep alpha between 0 and 1, the range QColor accepts.
    Q_INVOKABLE QColor withAlpha(const QColor &color, qreal alpha) const;

private:
    // Held by value and not changed after construction.
    AppTheme m_theme;
};
