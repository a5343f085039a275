// SPDX-License-Identifier: MIT
#include "domain/models/release_version.h"
#include "domain/errors/format_error.h"
#include "support/qt_printers.h"

#include <QSet>

#include <gtest/gtest.h>

namespace {

// Pins how a release version is read from text, ordered, hashed and reported for the running
// program. Parsing turns trimmed text into four integers or throws a FormatError that carries the
// rejected text; comparison and set membership then work on those integers. The last test holds
// current() to literal text, so it has to be edited whenever the release changes.
TEST(ReleaseVersion, ParsesBothBuildSeparatorsAndTrims)
{
    EXPECT_EQ(ReleaseVersion::parse(QStringLiteral("0.1.9+13")), ReleaseVersion(0, 1, 9, 13));
    EXPECT_EQ(ReleaseVersion::parse(QStringLiteral("0.1.9.13")), ReleaseVersion(0, 1, 9, 13));
    EXPECT_EQ(ReleaseVersion::parse(QStringLiteral("  0.1.9+13\n")), ReleaseVersion(0, 1, 9, 13));
    EXPECT_EQ(ReleaseVersion::parse(QStringLiteral("999999.0.0+999999")).build(), 999999);
}

TEST(ReleaseVersion, RejectsOtherShapes)
{
    // A seven-digit build is refused, while the six digits of 999999 pass above. The last entry
    // holds an Arabic-Indic nine, so a pattern that takes any Unicode digit would fail here.
    const char *bad[]
        = { "0.1.9", "0.1.9+1234567", "0.1+13", "v0.1.9+13", "0.1.9-13", "0.1.9+", "", "0.1.9+13 x", "0.1.٩+13" };
    for (const char *text : bad) {
        try {
            ReleaseVersion::parse(QString::fromUtf8(text));
            // Without this line a parse that returned instead of throwing would pass unnoticed.
            ADD_FAILURE() << "parsed: " << text;
        } catch (const FormatError &error) {
            EXPECT_EQ(error.text(), QStringLiteral("Expected major.minor.patch+build"));
            EXPECT_EQ(error.source(), QString::fromUtf8(text));
        }
    }
}

TEST(ReleaseVersion, ComparesFieldByFieldAsIntegers)
{
    const ReleaseVersion base(0, 1, 9, 13);
    // 10 is above 9 as a number although it sorts lower as text, and the smaller build no longer
    // counts once the patch differs.
    EXPECT_EQ(ReleaseVersion(0, 1, 10, 1).compareTo(base), 1);
    EXPECT_EQ(ReleaseVersion(0, 1, 9, 14).compareTo(base), 1);
    EXPECT_EQ(base.compareTo(ReleaseVersion(0, 1, 9, 14)), -1);
    EXPECT_EQ(ReleaseVersion(1, 0, 0, 0).compareTo(base), 1);
    EXPECT_EQ(base.compareTo(ReleaseVersion(0, 1, 9, 13)), 0);
    // Equal versions must hash alike too, or the set would keep both.
    EXPECT_EQ(QSet<ReleaseVersion>({ base, ReleaseVersion(0, 1, 9, 13) }).size(), 1);
}

TEST(ReleaseVersion, CurrentIsTheBuildsRelease)
{
    EXPECT_EQ(ReleaseVersion::current().name(), QStringLiteral("0.1.9"));
    EXPECT_EQ(ReleaseVersion::current().fullVersion(), QStringLiteral("0.1.9+13"));
    EXPECT_EQ(ReleaseVersion::current().toString(), QStringLiteral("0.1.9+13"));
}

} // namespace
