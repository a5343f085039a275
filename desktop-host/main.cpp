// SPDX-License-Identifier: MIT
#include "application/updates/release_version.h"
#include "headless/headless_options.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

int main(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);

    const auto parsed = HeadlessOptions::parse(arguments);
    if (const auto *error = std::get_if<HeadlessOptions::UsageError>(&parsed)) {
        std::fprintf(stderr, "kestrova: %s\n\n%s", qPrintable(error->message), qPrintable(HeadlessOptions::usage()));
        return 2;
    }
    const HeadlessOptions &options = std::get<HeadlessOptions>(parsed);

    switch (options.command) {
    case HeadlessOptions::Command::version: {
        const ReleaseVersion &release = ReleaseVersion::current();
        std::printf("Kestrova %s (build %d)\n", qPrintable(release.name()), release.build());
        return 0;
    }
    case HeadlessOptions::Command::help:
        std::fputs(qPrintable(HeadlessOptions::usage()), stdout);
        return 0;
    default:
        std::fprintf(stderr, "kestrova: this command is not available in this build yet\n");
        return 2;
    }
}
