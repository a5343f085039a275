// SPDX-License-Identifier: MIT
// Writes the app's icon as PNG files into a hicolor theme tree under the
// folder given, at the sizes desktops look for; the build runs it so the
// installed icons are always the logo the window draws.
#include "presentation/widgets/kestrova_logo_painter.h"

#include <QDir>
#include <QGuiApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: kestrova_icon_writer FOLDER\n");
        return 2;
    }
    // Painting into images needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    const QDir root(QString::fromLocal8Bit(argv[1]));
    for (const int side : { 16, 24, 32, 48, 64, 128, 256, 512 }) {
        const QString folder = root.filePath(QStringLiteral("%1x%1/apps").arg(side));
        const QString file = folder + QStringLiteral("/kestrova.png");
        if (!QDir().mkpath(folder) || !KestrovaLogoPainter::appIcon(side).save(file)) {
            std::fprintf(stderr, "kestrova_icon_writer: could not write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
