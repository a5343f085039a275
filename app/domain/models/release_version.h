// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <cstddef>

// A release number major.minor.patch+build. The build may also follow a dot,
// as in the Windows version block.
class ReleaseVersion {
public:
    ReleaseVersion(int major, int minor, int patch, int build)
        : m_major(major), m_minor(minor), m_patch(patch), m_build(build)
    {
    }

    // Throws FormatError("Expected major.minor.patch+build") with the text as source.
    static ReleaseVersion parse(const QString &text);
    // The running release, from the one version the build defines.
    static const ReleaseVersion &current();

    int major() const { return m_major; }
    int minor() const { return m_minor; }
    int patch() const { return m_patch; }
    int build() const { return m_build; }

    QString name() const;
    QString fullVersion() const;
    QString toString() const { return fullVersion(); }

    int compareTo(const ReleaseVersion &other) const;
    friend bool operator==(const ReleaseVersion &a, const ReleaseVersion &b) { return a.compareTo(b) == 0; }

private:
    int m_major;
    int m_minor;
    int m_patch;
    int m_build;
};

std::size_t qHash(const ReleaseVersion &version, std::size_t seed = 0) noexcept;
