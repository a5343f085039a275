// SPDX-License-Identifier: MIT
#pragma once

#include <QQuickItem>
#include <QRectF>
#include <QtQml/qqmlregistration.h>

// The free-crop overlay's picture: a dark veil over everything but the crop
// rectangle, its white outline and a dot on each corner. Built from a few
// scene-graph rectangles and one small dot texture rather than painted as a
// picture the size of the video: a drag then only moves rectangles, and each
// video frame is not blended with a full-size overlay texture.
class FreeCropPainter : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QRectF cropRect READ cropRect WRITE setCropRect NOTIFY cropRectChanged)

public:
    explicit FreeCropPainter(QQuickItem *parent = nullptr);

    QRectF cropRect() const { return m_cropRect; }
    void setCropRect(const QRectF &rect);

Q_SIGNALS:
    void cropRectChanged();

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    QRectF m_cropRect;
};
