// SPDX-License-Identifier: MIT
#include "support/glib_log_guard.h"

#include <glib.h>

#include <mutex>

namespace {
std::mutex g_mutex;
QStringList g_messages;
GLogFunc g_previous = nullptr;
gpointer g_previousData = nullptr;

void collect(const gchar *domain, GLogLevelFlags level, const gchar *message, gpointer)
{
    if (level & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING)) {
        std::lock_guard lock(g_mutex);
        g_messages << QStringLiteral("%1: %2").arg(
            QString::fromUtf8(domain ? domain : "?"), QString::fromUtf8(message));
    }
    g_log_default_handler(domain, level, message, nullptr);
}
} // namespace

GLibLogGuard::GLibLogGuard()
{
    std::lock_guard lock(g_mutex);
    g_messages.clear();
    g_previous = g_log_set_default_handler(collect, nullptr);
    (void)g_previousData;
}

GLibLogGuard::~GLibLogGuard()
{
    g_log_set_default_handler(g_previous ? g_previous : g_log_default_handler, nullptr);
}

QStringList GLibLogGuard::messages() const
{
    std::lock_guard lock(g_mutex);
    return g_messages;
}
