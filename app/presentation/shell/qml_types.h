// SPDX-License-Identifier: MIT
#pragma once

#include "kestrova_app.h"
#include "presentation/camera_controls_panel_model.h"
#include "presentation/free_crop_drag.h"
#include "presentation/camera_blackout.h"
#include "presentation/receiver_screen_model.h"
#include "presentation/remembered_cameras_model.h"
#include "presentation/sender_screen_model.h"
#include "presentation/settings_screen_model.h"
#include "presentation/shell/file_dialog_request.h"
#include "presentation/router.h"
#include "presentation/shell/presented_latency_meter.h"
#include "presentation/shell/video_drawing_path.h"

#include <QJSEngine>
#include <QObject>
#include <QQmlEngine>

// The app's objects as QML sees them, looked up by type from every screen.
// The root object is created and owned by C++; the engine only borrows it.
struct KestrovaAppForeign {
    Q_GADGET
    QML_FOREIGN(KestrovaApp)
    QML_NAMED_ELEMENT(KestrovaApp)
    QML_SINGLETON

public:
    static inline KestrovaApp *instance = nullptr;
    static KestrovaApp *create(QQmlEngine *, QJSEngine *)
    {
        Q_ASSERT(instance);
        QJSEngine::setObjectOwnership(instance, QJSEngine::CppOwnership);
        return instance;
    }
};

struct RouterForeign {
    Q_GADGET
    QML_FOREIGN(Router)
    QML_NAMED_ELEMENT(Router)
    QML_UNCREATABLE("The router belongs to KestrovaApp")
};

struct ReceiverScreenModelForeign {
    Q_GADGET
    QML_FOREIGN(ReceiverScreenModel)
    QML_NAMED_ELEMENT(ReceiverScreenModel)
};

struct CameraControlsPanelModelForeign {
    Q_GADGET
    QML_FOREIGN(CameraControlsPanelModel)
    QML_NAMED_ELEMENT(CameraControlsPanelModel)
};

struct SenderScreenModelForeign {
    Q_GADGET
    QML_FOREIGN(SenderScreenModel)
    QML_NAMED_ELEMENT(SenderScreenModel)
};

struct SettingsScreenModelForeign {
    Q_GADGET
    QML_FOREIGN(SettingsScreenModel)
    QML_NAMED_ELEMENT(SettingsScreenModel)
};

struct RememberedCamerasModelForeign {
    Q_GADGET
    QML_FOREIGN(RememberedCamerasModel)
    QML_NAMED_ELEMENT(RememberedCamerasModel)
    QML_UNCREATABLE("The settings screen model owns its list of remembered cameras")
};

// The window's one file dialog, opened when C++ asks for a file.
struct FileDialogRequestForeign {
    Q_GADGET
    QML_FOREIGN(FileDialogRequest)
    QML_NAMED_ELEMENT(FileDialogRequest)
    QML_SINGLETON

public:
    static FileDialogRequest *create(QQmlEngine *, QJSEngine *)
    {
        Q_ASSERT(FileDialogRequest::instance);
        QJSEngine::setObjectOwnership(FileDialogRequest::instance, QJSEngine::CppOwnership);
        return FileDialogRequest::instance;
    }
};

struct CameraBlackoutForeign {
    Q_GADGET
    QML_FOREIGN(CameraBlackout)
    QML_NAMED_ELEMENT(CameraBlackout)
    QML_UNCREATABLE("Each camera screen model owns its blackout")
};

struct FreeCropDragForeign {
    Q_GADGET
    QML_FOREIGN(FreeCropDrag)
    QML_NAMED_ELEMENT(FreeCropDrag)
};

// Null until the window has loaded; QML asks only once the stage shows
// statistics, by which time it has.
struct PresentedLatencyMeterForeign {
    Q_GADGET
    QML_FOREIGN(PresentedLatencyMeter)
    QML_NAMED_ELEMENT(PresentedLatency)
    QML_SINGLETON

public:
    static PresentedLatencyMeter *create(QQmlEngine *, QJSEngine *)
    {
        if (PresentedLatencyMeter::instance)
            QJSEngine::setObjectOwnership(PresentedLatencyMeter::instance, QJSEngine::CppOwnership);
        return PresentedLatencyMeter::instance;
    }
};

// Made with the window, before any screen that shows video.
struct VideoDrawingPathForeign {
    Q_GADGET
    QML_FOREIGN(VideoDrawingPath)
    QML_NAMED_ELEMENT(VideoDrawing)
    QML_SINGLETON

public:
    static VideoDrawingPath *create(QQmlEngine *, QJSEngine *)
    {
        Q_ASSERT(VideoDrawingPath::instance);
        QJSEngine::setObjectOwnership(VideoDrawingPath::instance, QJSEngine::CppOwnership);
        return VideoDrawingPath::instance;
    }
};
