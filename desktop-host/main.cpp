// SPDX-License-Identifier: MIT
#include "application/updates/release_version.h"

#include <QString>

#include <cstdio>
#include <cstring>

namespace {

void printUsage(std::FILE *out)
{
    std::fputs("Usage: kestrova [--version | --help]\n"
               "\n"
               "Kestrova turns a phone or any computer with a camera into a low-latency\n"
               "webcam for this desktop.\n"
               "\n"
               "Options:\n"
               "  --version   print the release and exit\n"
               "  --help      print this help and exit\n",
        out);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        const ReleaseVersion &release = ReleaseVersion::current();
        std::printf("Kestrova %s (build %d)\n", qPrintable(release.name()), release.build());
        return 0;
    }
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        printUsage(stdout);
        return 0;
    }
    printUsage(stderr);
    return 2;
}
