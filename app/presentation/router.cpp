// SPDX-License-Identifier: MIT
#include "presentation/router.h"

#include <QDebug>
#include <QUrl>

// Keeps navigation as a stack of resolved pages, where the last one supplies the path, screen and
// arguments. Each location is resolved once, when pushed or replaced. The stack starts with one
// page and never empties, which current() relies on. After dispose, navigation calls do nothing.
Router::Router(std::vector<Route> routes, const QString &initialLocation, QObject *parent)
    : QObject(parent), m_routes(std::move(routes))
{
    m_stack.push_back(pageFor(initialLocation, {}));
}

const Router::Route *Router::match(const QString &path) const
{
    for (const Route &route : m_routes) {
        // Exact comparison; the first of two equal paths wins.
        if (route.path == path)
            return &route;
    }
    return nullptr;
}

QString Router::screen() const
{
    return current().screen.isEmpty() ? notFoundScreen : current().screen;
}

Router::Page Router::pageFor(const QString &location, const QVariant &extra) const
{
    // Routes match the path alone; a query or fragment never selects a screen.
    const QString path = QUrl(location).path();
    Page page { location, path, {}, {}, extra };
    if (const Route *route = match(path)) {
        page.screen = route->screen;
        if (route->arguments)
            page.arguments = route->arguments(extra);
    } else {
        // The not-found screen receives the path that matched nothing.
        page.arguments = { { QStringLiteral("path"), path } };
    }
    return page;
}

void Router::push(const QString &location, const QVariant &extra)
{
    if (m_disposed)
        return;
    m_stack.push_back(pageFor(location, extra));
    Q_EMIT locationChanged();
    Q_EMIT pushed();
}

void Router::go(const QString &location, const QVariant &extra)
{
    if (m_disposed)
        return;
    // Built before the stack is cleared, since the arguments may refer to the current page.
    Page page = pageFor(location, extra);
    m_stack.clear();
    m_stack.push_back(std::move(page));
    Q_EMIT locationChanged();
    Q_EMIT replaced();
}

bool Router::pop()
{
    if (m_disposed || m_stack.size() < 2)
        return false;
    m_stack.pop_back();
    // Properties update first, so listeners of popped already read the uncovered page.
    Q_EMIT locationChanged();
    Q_EMIT popped();
    return true;
}

void Router::dispose()
{
    m_disposed = true;
}
