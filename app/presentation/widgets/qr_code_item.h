// SPDX-License-Identifier: MIT
#pragma once

#include "core/utils/qr_code.h"

#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

#include <optional>

// Paints the QR code of `text`: black modules on a white tile, inside a
// quiet margin. The symbol is encoded once per text, not per paint.
class QrCodeItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(qreal quietMargin READ quietMargin WRITE setQuietMargin NOTIFY quietMarginChanged)
    // Modules per side of the current symbol; 0 when there is none.
    Q_PROPERTY(int modules READ modules NOTIFY textChanged)

public:
    explicit QrCodeItem(QQuickItem *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    qreal quietMargin() const { return m_quietMargin; }
    void setQuietMargin(qreal margin);
    int modules() const { return m_code ? m_code->size() : 0; }

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void textChanged();
    void quietMarginChanged();

private:
    QString m_text;
    qreal m_quietMargin = 10;
    std::optional<QrCode> m_code;
};
