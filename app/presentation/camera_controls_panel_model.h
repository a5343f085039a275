// SPDX-License-Identifier: MIT
#pragma once

#include "domain/models/camera_control.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>

class SessionController;

// The receiver's panel of the live camera's own controls (zoom, torch, focus,
// exposure, white balance): the rows it shows, each with its label, kind,
// range and value text, and the requests its sliders and switches make.
// A value the user chose is shown until the camera answers it, so a slider
// neither jumps back while the camera catches up nor between paced requests.
class CameraControlsPanelModel : public QObject {
    Q_OBJECT
    Q_MOC_INCLUDE("kestrova_app.h")
    // The root, as the screens' backend (ScreenBackend).
    Q_PROPERTY(QObject *app READ app WRITE setApp NOTIFY changed)
    // A live receiver whose camera offers at least one control the panel shows.
    Q_PROPERTY(bool available READ available NOTIFY changed)
    // A live receiver whose camera takes a point to focus and meter on: a tap
    // on the picture sets it (setPoint). The point has no row in the panel.
    Q_PROPERTY(bool pointAvailable READ pointAvailable NOTIFY changed)
    // One map per control: name, label, kind ("range" or "switch"), min, max,
    // step, value, hasAuto, auto, valueText.
    Q_PROPERTY(QVariantList controls READ controls NOTIFY changed)
    // The control names in the camera's order; the panel's rows follow it, so
    // a changed value never rebuilds a row the user is dragging.
    Q_PROPERTY(QStringList names READ names NOTIFY namesChanged)
    // Why the last request was refused, here or by the camera; cleared by
    // the camera's next answer that takes one.
    Q_PROPERTY(QString notice READ notice NOTIFY changed)

public:
    explicit CameraControlsPanelModel(QObject *parent = nullptr);
    ~CameraControlsPanelModel() override;

    QObject *app() const { return m_app; }
    void setApp(QObject *app);
    // The controller the panel reads and asks (tests give their own).
    void setController(SessionController *controller);

    bool available() const;
    bool pointAvailable() const;
    QVariantList controls() const;
    QStringList names() const { return m_names; }
    QString notice() const { return m_notice; }

    // The readable name of a control, and its value as the row shows it.
    static QString label(const QString &name);
    static QString valueText(const CameraControl &control);

    Q_INVOKABLE void setValue(const QString &name, double value);
    Q_INVOKABLE void setOn(const QString &name, bool on);
    Q_INVOKABLE void setAuto(const QString &name, bool automatic);
    // x and y in 0..1 of the camera's own picture (ReceiverScreenModel::cameraPointAt).
    Q_INVOKABLE void setPoint(double x, double y);

Q_SIGNALS:
    void changed();
    void namesChanged();

private:
    void onControllerChanged();
    void ask(const CameraControlRequest &request);
    const CameraControls &listed() const;

    QPointer<QObject> m_app;
    QPointer<SessionController> m_controller;
    QMetaObject::Connection m_controllerConnection;
    QStringList m_names;
    QString m_notice;
    // The answers already taken into the notice and the values asked for.
    quint64 m_answersSeen = 0;
    // What each control was last asked to become, shown until an answer
    // reports it (or refuses).
    QHash<QString, CameraControl> m_asked;
};
