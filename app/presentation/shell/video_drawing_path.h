// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QString>

#include <memory>

// How the window draws, chosen once before it is made.
//
// Where the only "GPU" is a software rasteriser (Mesa's llvmpipe under Xvfb,
// in a virtual machine or over a remote desktop), OpenGL redraws the whole
// window on the CPU for every video frame. Qt Quick's software renderer
// repaints only the regions that changed, so there the window uses it, and
// video is drawn as pictures already converted to the size shown
// (VideoFrameItem): a new frame costs one conversion and one blit. With a
// real GPU, the scene graph runs on it and Qt's video output converts the YUV
// planes in a shader.
//
// KESTROVA_VIDEO_DRAWING=software|gpu forces one path, to compare the two on
// one machine ("cpu" keeps OpenGL but scales frames on the CPU); a
// QT_QUICK_BACKEND the user set is left as it is.
class VideoDrawingPath : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool cpuScaling READ cpuScaling CONSTANT)
    Q_PROPERTY(bool shaderEffects READ shaderEffects CONSTANT)
    Q_PROPERTY(QString label READ label CONSTANT)

public:
    // Needs the QGuiApplication, and must run before the first window exists.
    static std::unique_ptr<VideoDrawingPath> choose();

    // Frames are converted on the CPU to the size shown.
    bool cpuScaling() const { return m_cpuScaling; }
    // The scene can draw shader effects (the style's shadows are made of
    // them); the software renderer cannot, and controls draw flat there.
    bool shaderEffects() const { return !m_softwareScene; }
    // For the statistics line.
    QString label() const;
    // Whether an OpenGL renderer of this name draws in software.
    static bool isSoftwareRenderer(const QString &renderer);

    // The one path of the process's window, for QML.
    static inline VideoDrawingPath *instance = nullptr;

private:
    VideoDrawingPath(bool softwareScene, bool cpuScaling);

    bool m_softwareScene;
    bool m_cpuScaling;
};
