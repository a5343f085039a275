// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>
#include <QImage>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

class QPainter;

// Paints the Kestrova logo from its 512 × 512 design grid: a monitor with a
// phone camera standing in it, a wireless signal on the phone's right and a
// cable on its left. The grid is scaled by the shorter side from the top-left
// corner, so the logo never distorts in a box that is not square.
class KestrovaLogoPainter : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor background READ background WRITE setBackground NOTIFY colorsChanged)
    Q_PROPERTY(QColor foreground READ foreground WRITE setForeground NOTIFY colorsChanged)

public:
    static constexpr qreal designSize = 512;

    explicit KestrovaLogoPainter(QQuickItem *parent = nullptr);

    QColor background() const { return m_background; }
    void setBackground(const QColor &color);
    QColor foreground() const { return m_foreground; }
    void setForeground(const QColor &color);

    void paint(QPainter *painter) override;

    static void paintLogo(QPainter &painter, const QSizeF &size, const QColor &background, const QColor &foreground);
    // The logo as a square image of `side` pixels, in the app's colours: the
    // window's icon and the desktop's icon files are drawn from it.
    static QImage appIcon(int side);

Q_SIGNALS:
    void colorsChanged();

private:
    QColor m_background;
    QColor m_foreground;
};
