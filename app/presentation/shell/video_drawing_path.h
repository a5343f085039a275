// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QString>

class QQuickWindow;

// How the window draws video, known once its graphics are up. Where the GPU
// is a software rasteriser (Mesa's llvmpipe under Xvfb, in a virtual machine
// or a remote desktop), a colour-conversion shader over every pixel of a
// full-size frame is the most expensive thing the window does: frames are
// scaled and converted on the CPU to the size shown instead (VideoFrameItem).
// With a real GPU, Qt's video output uploads the YUV planes and converts them
// in a shader.
//
// KESTROVA_VIDEO_DRAWING=cpu|gpu forces one path, to compare the two on one
// machine; "software" also draws the whole window with Qt Quick's software
// renderer, which repaints only what changed (see docs/PERFORMANCE.md for
// what it gains and why it is not the default yet).
class VideoDrawingPath : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool decided READ decided NOTIFY changed)
    Q_PROPERTY(bool cpuScaling READ cpuScaling NOTIFY changed)
    Q_PROPERTY(QString label READ label NOTIFY changed)

public:
    // Before the first window exists.
    static void prepareApplication();

    explicit VideoDrawingPath(QQuickWindow &window, QObject *parent = nullptr);

    bool decided() const { return m_decided; }
    bool cpuScaling() const { return m_cpuScaling; }
    // For the statistics line: "CPU scaling" or "GPU shader".
    QString label() const;

    // Whether an OpenGL renderer of this name draws in software.
    static bool isSoftwareRenderer(const QString &renderer);

    // The one path of the loaded window, for QML.
    static inline VideoDrawingPath *instance = nullptr;

Q_SIGNALS:
    void changed();

private:
    // Render thread, with the window's context current.
    void onGraphicsReady(QQuickWindow &window);
    void decide(bool cpuScaling, const QString &renderer);

    bool m_decided = false;
    bool m_cpuScaling = false;
};
