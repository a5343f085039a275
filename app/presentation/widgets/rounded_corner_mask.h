// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

// Rounds the corners of whatever lies beneath it: paints the area outside a
// rounded rectangle in the colour of the page around, and the rectangle's
// outline. Cheaper than masking the video through a shader layer, and painted
// once per size, not per video frame.
class RoundedCornerMask : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY appearanceChanged)
    Q_PROPERTY(QColor outside READ outside WRITE setOutside NOTIFY appearanceChanged)
    Q_PROPERTY(QColor borderColor READ borderColor WRITE setBorderColor NOTIFY appearanceChanged)

public:
    explicit RoundedCornerMask(QQuickItem *parent = nullptr);

    qreal radius() const { return m_radius; }
    void setRadius(qreal radius);
    QColor outside() const { return m_outside; }
    void setOutside(const QColor &color);
    QColor borderColor() const { return m_borderColor; }
    void setBorderColor(const QColor &color);

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void appearanceChanged();

private:
    qreal m_radius = 24;
    QColor m_outside = Qt::black;
    QColor m_borderColor = Qt::transparent;
};
