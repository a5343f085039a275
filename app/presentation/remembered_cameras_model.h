// SPDX-License-Identifier: MIT
#pragma once

#include "domain/models/remembered_camera.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QVariantList>

#include <vector>

class SessionController;

// The settings screen's list of the cameras this receiver remembers: each
// one's name and when it was last seen, and forgetting one. It never shows a
// camera's key.
class RememberedCamerasModel : public QObject {
    Q_OBJECT
    // Most recently seen first; each { id, name, lastSeen, forgetTitle }.
    Q_PROPERTY(QVariantList cameras READ cameras NOTIFY changed)
    Q_PROPERTY(bool empty READ isEmpty NOTIFY changed)
    Q_PROPERTY(QString emptyText READ emptyText CONSTANT)
    Q_PROPERTY(QString description READ description CONSTANT)
    Q_PROPERTY(QString forgetQuestion READ forgetQuestion CONSTANT)
    // Why the last forget did not take; empty when it did.
    Q_PROPERTY(QString forgetError READ forgetError NOTIFY changed)

public:
    explicit RememberedCamerasModel(QObject *parent = nullptr);

    void setController(SessionController *controller);

    QVariantList cameras() const { return m_entries; }
    bool isEmpty() const { return m_entries.isEmpty(); }
    QString emptyText() const;
    QString description() const;
    QString forgetQuestion() const;
    QString forgetError() const { return m_forgetError; }

    // "Last seen 5 minutes ago", "Last seen yesterday at 18:40", or the
    // local date when it was longer ago.
    static QString lastSeenText(const QDateTime &lastSeen, const QDateTime &now);

    // Reads the list again (another process may have changed it).
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void forget(const QString &id);

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<> runForget(QString id);

    QPointer<SessionController> m_controller;
    QMetaObject::Connection m_controllerConnection;
    QVariantList m_entries;
    QString m_forgetError;
    // "Last seen" ages while the screen shows it.
    QTimer m_tick;
};
