// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <vector>

// The app's URL router: a route table matched on the whole path and a stack of
// pages. `push` adds a page that back returns from; `go` replaces the whole
// stack. Each navigation may carry one extra value, which the route turns into
// the arguments of its screen. The QML StackView only follows what this
// object decides (see pushed/replaced/popped).
class Router : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString path READ path NOTIFY locationChanged)
    Q_PROPERTY(QString screen READ screen NOTIFY locationChanged)
    Q_PROPERTY(QVariantMap arguments READ arguments NOTIFY locationChanged)
    Q_PROPERTY(int depth READ depth NOTIFY locationChanged)
    Q_PROPERTY(bool canGoBack READ canGoBack NOTIFY locationChanged)

public:
    struct Route {
        QString path;
        // Name of the screen that shows this route.
        QString screen;
        // Builds the screen's arguments from the navigation's extra value;
        // absent when the screen takes none.
        std::function<QVariantMap(const QVariant &extra)> arguments;
    };

    struct Page {
        QString location;
        QString path;
        // Empty when no route matched: the not-found page.
        QString screen;
        QVariantMap arguments;
        QVariant extra;
    };

    static inline const QString notFoundScreen = QStringLiteral("NotFoundScreen");

    Router(std::vector<Route> routes, const QString &initialLocation, QObject *parent = nullptr);

    Q_INVOKABLE void push(const QString &location, const QVariant &extra = {});
    Q_INVOKABLE void go(const QString &location, const QVariant &extra = {});
    // The system back action: leaves the top page unless it is the only one.
    Q_INVOKABLE bool pop();

    const Route *match(const QString &path) const;
    const Page &current() const { return m_stack.back(); }

    QString path() const { return current().path; }
    // The matched screen, or notFoundScreen.
    QString screen() const;
    QVariantMap arguments() const { return current().arguments; }
    int depth() const { return static_cast<int>(m_stack.size()); }
    bool canGoBack() const { return m_stack.size() > 1; }

    void dispose();

Q_SIGNALS:
    void pushed();
    void replaced();
    void popped();
    void locationChanged();

private:
    Page pageFor(const QString &location, const QVariant &extra) const;

    std::vector<Route> m_routes;
    std::vector<Page> m_stack;
    bool m_disposed = false;
};
