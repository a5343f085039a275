// SPDX-License-Identifier: MIT
#include "presentation/shell/kestrova_ui.h"

#include "application/session_controller.h"
#include "application/session_settings.h"
#include "data/services/video_renderer.h"
#include "presentation/shell/file_dialog_request.h"
#include "presentation/widgets/kestrova_logo_painter.h"
#include "presentation/shell/presented_latency_meter.h"
#include "presentation/shell/qml_types.h"
#include "presentation/shell/video_drawing_path.h"

#include <QIcon>
#include <QPixmap>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

// Builds the QML window and ties it to the C++ side. The constructor publishes the app and the
// file dialog through static instance pointers, and load publishes the video drawing before
// Main.qml is loaded. The destructor takes it all down, with the engine going before the objects
// its QML can reach.
Q_IMPORT_QML_PLUGIN(KestrovaPlugin)

KestrovaUi::KestrovaUi(KestrovaApp &app) : m_app(app)
{
    KestrovaAppForeign::instance = &m_app;
    m_fileDialog = std::make_unique<FileDialogRequest>();
    FileDialogRequest::instance = m_fileDialog.get();
    // The fallback picture is chosen in this window's own dialog.
    if (SessionController *session = m_app.session()) {
        FileDialogRequest *dialog = m_fileDialog.get();
        // The lambda keeps a bare pointer to the dialog, so the destructor must remove the picker
        // before it frees the dialog.
        session->settings().setFilePicker([dialog](QString label, QStringList extensions) {
            return dialog->pick(std::move(label), std::move(extensions));
        });
    }
    m_engine = std::make_unique<QQmlApplicationEngine>();
    m_engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
}

KestrovaUi::~KestrovaUi()
{
    // The meter was built on the window, which the engine owns, so it goes first.
    m_presentedLatency.reset();
    m_engine.reset();
    // Cleared only if it is still ours, so another object's pointer is left alone.
    if (VideoDrawingPath::instance == m_videoDrawing.get())
        VideoDrawingPath::instance = nullptr;
    m_videoDrawing.reset();
    if (SessionController *session = m_app.session())
        session->settings().setFilePicker({});
    if (FileDialogRequest::instance == m_fileDialog.get())
        FileDialogRequest::instance = nullptr;
    m_fileDialog.reset();
    if (KestrovaAppForeign::instance == &m_app)
        KestrovaAppForeign::instance = nullptr;
}

void KestrovaUi::prepareApplication()
{
    // Qt needs the style set before any QML that imports Qt Quick Controls is loaded, so call this
    // before load.
    QQuickStyle::setStyle(QStringLiteral("Material"));
}

bool KestrovaUi::load()
{
    m_videoDrawing = VideoDrawingPath::choose();
    VideoDrawingPath::instance = m_videoDrawing.get();
    m_engine->load(QUrl(QStringLiteral("qrc:/qt/qml/Kestrova/shell/Main.qml")));
    QQuickWindow *loaded = window();
    if (!loaded)
        return false;
    QIcon icon;
    for (const int side : { 16, 24, 32, 48, 64, 128, 256 })
        icon.addPixmap(QPixmap::fromImage(KestrovaLogoPainter::appIcon(side)));
    loaded->setIcon(icon);
    // Without a session or renderer there is no latency meter, but loading still succeeds.
    if (VideoRenderer *renderer = m_app.session() ? m_app.session()->remoteRenderer() : nullptr)
        m_presentedLatency = std::make_unique<PresentedLatencyMeter>(*loaded, *renderer);
    return true;
}

QQuickWindow *KestrovaUi::window() const
{
    const auto roots = m_engine->rootObjects();
    // Null when loading produced no root, or when the first root is not a window; load reports
    // both as failure.
    return roots.isEmpty() ? nullptr : qobject_cast<QQuickWindow *>(roots.first());
}
