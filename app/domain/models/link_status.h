// SPDX-License-Identifier: MIT
#pragma once

#include "domain/models/link_phase.h"
#include "domain/models/link_role.h"

#include <QString>

#include <optional>

// The one status record that screens show. Immutable: a new status replaces
// the old one as a whole.
class LinkStatus {
public:
    LinkStatus(
        std::optional<LinkRole> role, LinkPhase phase, QString message, std::optional<QString> error = std::nullopt)
        : m_role(role), m_phase(phase), m_message(std::move(message)), m_error(std::move(error))
    {
    }

    // Absent only in the idle status.
    std::optional<LinkRole> role() const { return m_role; }
    LinkPhase phase() const { return m_phase; }
    const QString &message() const { return m_message; }
    // Present only when the status reports a problem: an error code or the
    // text form of the causing error.
    const std::optional<QString> &error() const { return m_error; }

    friend bool operator==(const LinkStatus &, const LinkStatus &) = default;

private:
    std::optional<LinkRole> m_role;
    LinkPhase m_phase;
    QString m_message;
    std::optional<QString> m_error;
};
