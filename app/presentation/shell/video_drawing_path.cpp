// SPDX-License-Identifier: MIT
#include "presentation/shell/video_drawing_path.h"

#include <QDebug>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QRunnable>
#include <QSGRendererInterface>

void VideoDrawingPath::prepareApplication()
{
    if (qgetenv("KESTROVA_VIDEO_DRAWING") == "software" && !qEnvironmentVariableIsSet("QT_QUICK_BACKEND"))
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
}

VideoDrawingPath::VideoDrawingPath(QQuickWindow &window, QObject *parent) : QObject(parent)
{
    connect(
        &window, &QQuickWindow::sceneGraphInitialized, this, [this, &window] { onGraphicsReady(window); },
        Qt::DirectConnection);
    // Some platforms show the window, and start its graphics, while it loads.
    if (window.isSceneGraphInitialized()) {
        if (window.rendererInterface()->graphicsApi() == QSGRendererInterface::Software) {
            onGraphicsReady(window);
        } else {
            window.scheduleRenderJob(QRunnable::create([this, &window] { onGraphicsReady(window); }),
                QQuickWindow::BeforeSynchronizingStage);
            window.update();
        }
    }
}

QString VideoDrawingPath::label() const
{
    return m_cpuScaling ? QStringLiteral("CPU scaling") : QStringLiteral("GPU shader");
}

bool VideoDrawingPath::isSoftwareRenderer(const QString &renderer)
{
    for (const char *name : { "llvmpipe", "softpipe", "swrast", "Software Rasterizer", "SwiftShader" }) {
        if (renderer.contains(QLatin1String(name), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

void VideoDrawingPath::onGraphicsReady(QQuickWindow &window)
{
    QString renderer;
    bool software = false;
    const QSGRendererInterface::GraphicsApi api = window.rendererInterface()->graphicsApi();
    if (api == QSGRendererInterface::Software) {
        // Qt's video output draws nothing without a GPU API.
        renderer = QStringLiteral("Qt Quick software renderer");
        software = true;
    } else if (QOpenGLContext *context = QOpenGLContext::currentContext()) {
        const auto *name = reinterpret_cast<const char *>(context->functions()->glGetString(GL_RENDERER));
        renderer = QString::fromLatin1(name ? name : "OpenGL");
        software = isSoftwareRenderer(renderer);
        const QByteArray forced = qgetenv("KESTROVA_VIDEO_DRAWING");
        if (forced == "cpu" || forced == "gpu") {
            renderer += QStringLiteral(", KESTROVA_VIDEO_DRAWING=") + QString::fromLatin1(forced);
            software = forced == "cpu";
        }
    } else {
        // Vulkan, Direct3D, Metal: a real device as far as we can tell.
        renderer = QStringLiteral("graphics API %1").arg(int(api));
    }
    QMetaObject::invokeMethod(this, [this, software, renderer] { decide(software, renderer); }, Qt::QueuedConnection);
}

void VideoDrawingPath::decide(bool cpuScaling, const QString &renderer)
{
    if (m_decided && m_cpuScaling == cpuScaling)
        return;
    m_decided = true;
    m_cpuScaling = cpuScaling;
    qInfo().noquote() << QStringLiteral("Kestrova video: drawn with %1 (%2)").arg(label(), renderer);
    Q_EMIT changed();
}
