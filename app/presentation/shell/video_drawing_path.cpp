// SPDX-License-Identifier: MIT
#include "presentation/shell/video_drawing_path.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QSGRendererInterface>

namespace {

// The renderer of a throwaway OpenGL context; empty when there is no OpenGL.
QString openGlRenderer()
{
    // Declared before the context, so it is destroyed after it. Qt wants offscreen surfaces
    // created on the GUI thread.
    QOffscreenSurface surface;
    surface.create();
    QOpenGLContext context;
    // Stops at the first step that fails; choose() takes the empty name to mean no OpenGL.
    if (!surface.isValid() || !context.create() || !context.makeCurrent(&surface))
        return {};
    // Needs the current context, and may return null. The text belongs to the driver, so it is
    // copied into a QString before the context is released.
    const auto *name = reinterpret_cast<const char *>(context.functions()->glGetString(GL_RENDERER));
    QString renderer = QString::fromLatin1(name ? name : "");
    context.doneCurrent();
    return renderer;
}

} // namespace

VideoDrawingPath::VideoDrawingPath(bool softwareScene, bool cpuScaling)
    : m_softwareScene(softwareScene), m_cpuScaling(cpuScaling)
{
}

// The first test that matches wins: the user's Qt backend, then the forced path, then the
// offscreen platform. Only when none applies is an OpenGL context created to ask for its renderer.
std::unique_ptr<VideoDrawingPath> VideoDrawingPath::choose()
{
    QElapsedTimer clock;
    clock.start();
    bool softwareScene = false;
    bool cpuScaling = false;
    QString renderer;
    const QByteArray forced = qgetenv("KESTROVA_VIDEO_DRAWING");
    if (qEnvironmentVariableIsSet("QT_QUICK_BACKEND")) {
        renderer = QStringLiteral("QT_QUICK_BACKEND=") + qEnvironmentVariable("QT_QUICK_BACKEND");
        // Qt Quick's answer decides, not the variable's text, which is only logged.
        softwareScene = QQuickWindow::graphicsApi() == QSGRendererInterface::Software;
        cpuScaling = softwareScene;
    } else if (forced == "software" || forced == "gpu" || forced == "cpu") {
        renderer = QStringLiteral("KESTROVA_VIDEO_DRAWING=") + QString::fromLatin1(forced);
        softwareScene = forced == "software";
        // "software" gives a software scene with CPU scaling, "cpu" only the scaling, "gpu"
        // neither.
        cpuScaling = forced != "gpu";
    } else if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
        // Nothing is shown; the software renderer needs no graphics stack.
        renderer = QStringLiteral("offscreen");
        softwareScene = cpuScaling = true;
    } else {
        renderer = openGlRenderer();
        softwareScene = cpuScaling = renderer.isEmpty() || isSoftwareRenderer(renderer);
        if (renderer.isEmpty())
            renderer = QStringLiteral("no OpenGL");
    }
    // Qt Quick takes this request only before the first window is made.
    if (softwareScene)
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    std::unique_ptr<VideoDrawingPath> path(new VideoDrawingPath(softwareScene, cpuScaling));
    qInfo().noquote() << QStringLiteral("Kestrova video: drawn with %1 (%2; chosen in %3 ms)")
                             .arg(path->label(), renderer)
                             .arg(clock.elapsed());
    return path;
}

QString VideoDrawingPath::label() const
{
    // Tested first, because choose() turns CPU scaling on with every software scene and the label
    // would otherwise say only that.
    if (m_softwareScene)
        return QStringLiteral("CPU drawing");
    return m_cpuScaling ? QStringLiteral("CPU scaling") : QStringLiteral("GPU shader");
}

bool VideoDrawingPath::isSoftwareRenderer(const QString &renderer)
{
    for (const char *name : { "llvmpipe", "softpipe", "swrast", "Software Rasterizer", "SwiftShader" }) {
        // A substring match, as drivers add details around the name.
        if (renderer.contains(QLatin1String(name), Qt::CaseInsensitive))
            return true;
    }
    return false;
}
