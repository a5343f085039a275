// SPDX-License-Identifier: MIT
#pragma once

#include "kestrova_app.h"
#include "presentation/router.h"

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

struct SessionControllerForeign {
    Q_GADGET
    QML_FOREIGN(SessionController)
    QML_NAMED_ELEMENT(SessionController)
    QML_SINGLETON

public:
    static SessionController *create(QQmlEngine *, QJSEngine *)
    {
        Q_ASSERT(KestrovaAppForeign::instance && KestrovaAppForeign::instance->session());
        SessionController *session = KestrovaAppForeign::instance->session();
        QJSEngine::setObjectOwnership(session, QJSEngine::CppOwnership);
        return session;
    }
};

struct RouterForeign {
    Q_GADGET
    QML_FOREIGN(Router)
    QML_NAMED_ELEMENT(Router)
    QML_UNCREATABLE("The router belongs to KestrovaApp")
};
