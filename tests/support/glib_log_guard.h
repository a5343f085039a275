// SPDX-License-Identifier: MIT
#pragma once

#include <QStringList>

// Collects every GLib warning and critical (g_warning, g_critical, from any
// thread and any library) while it lives; a test checks `messages()` at its
// end and fails if anything was logged.
class GLibLogGuard {
public:
    GLibLogGuard();
    ~GLibLogGuard();
    GLibLogGuard(const GLibLogGuard &) = delete;
    GLibLogGuard &operator=(const GLibLogGuard &) = delete;

    QStringList messages() const;
};
