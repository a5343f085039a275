// SPDX-License-Identifier: MIT
#include "qr_code_item.h"

#include <QPainter>

// The setters store what paint needs and schedule a repaint; paint only draws what they left
// behind.
QrCodeItem::QrCodeItem(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setOpaquePainting(true);
    setFillColor(Qt::white);
}

void QrCodeItem::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    // Done before textChanged goes out, since modules shares that signal and reads m_code. Without
    // a symbol only the white fill shows.
    m_code = text.isEmpty() ? std::nullopt : QrCode::encode(text);
    update();
    Q_EMIT textChanged();
}

void QrCodeItem::setQuietMargin(qreal margin)
{
    if (qFuzzyCompare(margin, m_quietMargin))
        return;
    m_quietMargin = margin;
    update();
    Q_EMIT quietMarginChanged();
}

void QrCodeItem::paint(QPainter *painter)
{
    if (m_code)
        m_code->paint(*painter, QRectF(0, 0, width(), height()), m_quietMargin);
}
