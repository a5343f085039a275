// SPDX-License-Identifier: MIT
#pragma once

#include <memory>

class FileDialogRequest;
class KestrovaApp;
class PresentedLatencyMeter;
class QQmlApplicationEngine;
class QQuickWindow;
class VideoDrawingPath;

// Loads the app's window for a KestrovaApp: the Material dark style, the
// QML module "Kestrova" and its Main window, which follows the app's router.
// One per process: QML looks the app up as a singleton.
class KestrovaUi {
public:
    explicit KestrovaUi(KestrovaApp &app);
    ~KestrovaUi();

    // False when the QML failed to load (the errors are on the log).
    bool load();
    QQuickWindow *window() const;
    QQmlApplicationEngine &engine() const { return *m_engine; }
    // How long stamped frames of the received video take from capture to the
    // screen in this window; made by load().
    PresentedLatencyMeter *presentedLatency() const { return m_presentedLatency.get(); }

    // Before QGuiApplication exists: the style and the rendering defaults.
    static void prepareApplication();

private:
    KestrovaApp &m_app;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    std::unique_ptr<PresentedLatencyMeter> m_presentedLatency;
    std::unique_ptr<FileDialogRequest> m_fileDialog;
    std::unique_ptr<VideoDrawingPath> m_videoDrawing;
};
