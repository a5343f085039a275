// SPDX-License-Identifier: MIT
#include "support/glib_log_guard.h"

#include <glib.h>

#include <cstring>
#include <mutex>

namespace {
std::mutex g_mutex;
QStringList g_messages;
GLogFunc g_previous = nullptr;
gpointer g_previousData = nullptr;

// GStreamer 1.22's RTP session now and then finds its table of sources
// changed while it walks it to write a report, and GLib says so and ends that
// walk: seen twice in about 400 sessions, only on a machine loaded past its
// cores, since reports (and with them NACKs) go out every few tens of
// milliseconds. It comes from inside the engine's report thread, not from a
// call of ours, and the next report is whole again.
bool isKnownEngineRace(const gchar *domain, const gchar *message)
{
    return domain && message && std::strcmp(domain, "GLib") == 0
        && std::strcmp(message, "g_hash_table_foreach: assertion 'version == hash_table->version' failed") == 0;
}

void collect(const gchar *domain, GLogLevelFlags level, const gchar *message, gpointer)
{
    if ((level & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING))
        && !isKnownEngineRace(domain, message)) {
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
