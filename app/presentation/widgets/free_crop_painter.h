// SPDX-License-Identifier: MIT
#pragma once

#include <QQuickPaintedItem>
#include <QRectF>
#include <QtQml/qqmlregistration.h>

// The free-crop overlay's picture: a dark veil over everything but the crop
// rectangle, its white outline and a dot on each corner. Repaints only when
// the rectangle changes.
class FreeCropPainter : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QRectF cropRect READ cropRect WRITE setCropRect NOTIFY cropRectChanged)

public:
    explicit FreeCropPainter(QQuickItem *parent = nullptr);

    QRectF cropRect() const { return m_cropRect; }
    void setCropRect(const QRectF &rect);

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void cropRectChanged();

private:
    QRectF m_cropRect;
};
