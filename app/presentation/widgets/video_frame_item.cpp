// SPDX-License-Identifier: MIT
#include "presentation/widgets/video_frame_item.h"

#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QSGSimpleTextureNode>
#include <QVideoSink>

#include <cmath>
#include <memory>

namespace {

// Holds the texture it shows and frees the one it replaces, so a texture
// lives exactly as long as the scene graph may draw it.
class FrameTextureNode : public QSGSimpleTextureNode {
public:
    FrameTextureNode() { setFiltering(QSGTexture::Linear); }
    void show(QSGTexture *texture)
    {
        setTexture(texture);
        m_texture.reset(texture);
    }

private:
    std::unique_ptr<QSGTexture> m_texture;
};

} // namespace

VideoFrameItem::VideoFrameItem(QQuickItem *parent) : QQuickItem(parent), m_sink(std::make_unique<QVideoSink>())
{
    setFlag(ItemHasContents, true);
    connect(m_sink.get(), &QVideoSink::videoFrameChanged, this, &VideoFrameItem::onFrame);
}

VideoFrameItem::~VideoFrameItem() = default;

void VideoFrameItem::setCover(bool cover)
{
    if (m_cover == cover)
        return;
    m_cover = cover;
    Q_EMIT coverChanged();
    update();
}

QRectF VideoFrameItem::placed(QSizeF frame, QRectF bounds, bool cover)
{
    if (frame.isEmpty() || bounds.isEmpty())
        return {};
    const QSizeF size = frame.scaled(bounds.size(), cover ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio);
    return { bounds.x() + (bounds.width() - size.width()) / 2, bounds.y() + (bounds.height() - size.height()) / 2,
        size.width(), size.height() };
}

void VideoFrameItem::onFrame(const QVideoFrame &frame)
{
    if (m_pending)
        ++m_dropped;
    if (!frame.isValid()) {
        // The stream went away: the picture goes with it.
        m_pending.reset();
        m_shown = QVideoFrame();
    } else {
        m_pending = frame;
    }
    update();
}

QSGNode *VideoFrameItem::updatePaintNode(QSGNode *old, UpdatePaintNodeData *)
{
    auto *node = static_cast<FrameTextureNode *>(old);
    if (m_pending) {
        m_shown = std::move(*m_pending);
        m_pending.reset();
        ++m_drawn;
        m_textureSize = {};
    }
    const QRectF area = placed(m_shown.size(), boundingRect(), m_cover);
    if (!m_shown.isValid() || area.isEmpty()) {
        delete node;
        return nullptr;
    }
    // Converted to the pixels it covers, so a resize converts the shown frame again.
    const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    const QSize pixels(std::max(2, int(std::lround(area.width() * ratio))),
        std::max(2, int(std::lround(area.height() * ratio))));
    if (!node || pixels != m_textureSize) {
        // The software renderer keeps textures as pixmaps in the screen's own
        // 32-bit format; OpenGL uploads RGBA as it is.
        const bool raster = window()->rendererInterface()->graphicsApi() == QSGRendererInterface::Software;
        QImage image = m_scaler.convert(
            m_shown, pixels, raster ? QImage::Format_RGB32 : QImage::Format_RGBA8888_Premultiplied);
        if (image.isNull()) {
            delete node;
            return nullptr;
        }
        if (!node)
            node = new FrameTextureNode;
        // Opaque: the scene graph need not blend what lies beneath.
        node->show(window()->createTextureFromImage(image, QQuickWindow::TextureIsOpaque));
        // Qt Quick's software renderer repaints a clipped node only when its
        // geometry is dirty, not for a new texture alone.
        node->markDirty(QSGNode::DirtyGeometry);
        m_textureSize = pixels;
    }
    node->setRect(area);
    return node;
}
