// SPDX-License-Identifier: MIT
#include "domain/models/release_version.h"

#include "domain/errors/format_error.h"
#include "kestrova_version.h"

#include <QHashFunctions>
#include <QRegularExpression>

ReleaseVersion ReleaseVersion::parse(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral(R"(^(\d{1,6})\.(\d{1,6})\.(\d{1,6})[+.](\d{1,6})$)"));
    // \d would also take other scripts' digits; the pattern means ASCII ones.
    const QString trimmed = text.trimmed();
    const QRegularExpressionMatch match = pattern.match(trimmed);
    bool ascii = true;
    for (const QChar c : trimmed)
        ascii = ascii && c.unicode() < 128;
    if (!match.hasMatch() || !ascii)
        throw FormatError(QStringLiteral("Expected major.minor.patch+build"), text);
    return ReleaseVersion(
        match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt(), match.captured(4).toInt());
}

const ReleaseVersion &ReleaseVersion::current()
{
    static const ReleaseVersion version = parse(QStringLiteral(KESTROVA_RELEASE_TEXT));
    return version;
}

QString ReleaseVersion::name() const
{
    return QStringLiteral("%1.%2.%3").arg(m_major).arg(m_minor).arg(m_patch);
}

QString ReleaseVersion::fullVersion() const
{
    return name() + u'+' + QString::number(m_build);
}

int ReleaseVersion::compareTo(const ReleaseVersion &other) const
{
    const int mine[] = { m_major, m_minor, m_patch, m_build };
    const int theirs[] = { other.m_major, other.m_minor, other.m_patch, other.m_build };
    for (int i = 0; i < 4; ++i) {
        if (mine[i] != theirs[i])
            return mine[i] < theirs[i] ? -1 : 1;
    }
    return 0;
}

std::size_t qHash(const ReleaseVersion &version, std::size_t seed) noexcept
{
    return qHashMulti(seed, version.major(), version.minor(), version.patch(), version.build());
}
