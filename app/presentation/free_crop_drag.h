// SPDX-License-Identifier: MIT
#pragma once

#include "core/utils/free_crop_geometry.h"

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QSizeF>

#include <optional>

class ReceiverScreenModel;
class SessionController;

// The free-crop overlay's gestures: a drag that starts near a corner resizes
// the rectangle from it, any other drag moves it. Every move is measured from
// the drag's start and written to the screen model's controller at once; the
// end saves.
class FreeCropDrag : public QObject {
    Q_OBJECT
    Q_MOC_INCLUDE("presentation/receiver_screen_model.h")
    Q_PROPERTY(ReceiverScreenModel *model READ model WRITE setModel NOTIFY modelChanged)
    Q_PROPERTY(bool active READ isActive NOTIFY activeChanged)

public:
    explicit FreeCropDrag(QObject *parent = nullptr);

    ReceiverScreenModel *model() const { return m_model; }
    void setModel(ReceiverScreenModel *model);
    bool isActive() const { return m_dragStartPoint.has_value(); }
    std::optional<FreeCropGeometry::Handle> activeHandle() const { return m_activeHandle; }

    // Points are in the overlay's pixels; `size` is the overlay's size.
    Q_INVOKABLE void start(QPointF point, QSizeF size);
    Q_INVOKABLE void moveTo(QPointF point, QSizeF size);
    Q_INVOKABLE void end();
    // Back to the whole stage, stored at once.
    Q_INVOKABLE void reset();
    // Forgets a drag without saving (the framing changed under it).
    Q_INVOKABLE void cancel();

    // The pixel rectangle of a free crop `rect` in an overlay of `size`.
    Q_INVOKABLE static QRectF pixelRect(QRectF rect, QSizeF size);

Q_SIGNALS:
    void modelChanged();
    void activeChanged();

private:
    SessionController *controller() const;

    QPointer<ReceiverScreenModel> m_model;
    std::optional<FreeCropGeometry::Handle> m_activeHandle;
    std::optional<QPointF> m_dragStartPoint;
    std::optional<QRectF> m_dragStartRect;
};
