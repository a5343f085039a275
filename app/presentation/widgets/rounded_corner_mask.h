// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

// Rounds the corners of whatever lies beneath it: covers the area outside a
// rounded rectangle in the colour of the page around, and draws the
// rectangle's outline there. Only the four corner squares are drawn, from one
// small texture painted once per look: the video under it is drawn every
// frame, and an overlay as large as the video would double what the
// (possibly software) rasteriser does for each of them.
class RoundedCornerMask : public QQuickItem {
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

Q_SIGNALS:
    void appearanceChanged();

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    void appearanceChange();

    qreal m_radius = 24;
    QColor m_outside = Qt::black;
    QColor m_borderColor = Qt::transparent;
    bool m_appearanceChanged = true;
};
