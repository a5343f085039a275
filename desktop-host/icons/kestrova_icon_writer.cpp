// SPDX-License-Identifier: MIT
// Writes the app's icon as PNG files into a hicolor theme tree under the
// folder given, at the sizes desktops look for, and, when asked, as a Windows
// icon file; the build runs it so the installed icons are always the logo the
// window draws.
#include "presentation/widgets/kestrova_logo_painter.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QtEndian>

#include <cstdio>

namespace {

// A Windows icon file holding one PNG image per size (the form Windows has
// read since Vista), the smallest first: 16 to 48 for title bars, task bars
// and lists, 256 for Explorer's large views.
bool writeIcoFile(const QString &path)
{
    const int sides[] = { 16, 24, 32, 48, 64, 256 };
    QList<QByteArray> images;
    for (const int side : sides) {
        QByteArray png;
        QBuffer buffer(&png);
        if (!buffer.open(QIODevice::WriteOnly) || !KestrovaLogoPainter::appIcon(side).save(&buffer, "PNG"))
            return false;
        images.append(png);
    }
    QByteArray ico;
    auto put16 = [&ico](quint16 value) { ico.append(2, '\0'); qToLittleEndian(value, ico.data() + ico.size() - 2); };
    auto put32 = [&ico](quint32 value) { ico.append(4, '\0'); qToLittleEndian(value, ico.data() + ico.size() - 4); };
    put16(0); // reserved
    put16(1); // an icon, not a cursor
    put16(static_cast<quint16>(images.size()));
    quint32 offset = 6 + 16 * static_cast<quint32>(images.size());
    for (qsizetype i = 0; i < images.size(); ++i) {
        const int side = sides[i];
        ico.append(static_cast<char>(side >= 256 ? 0 : side)); // 0 says 256
        ico.append(static_cast<char>(side >= 256 ? 0 : side));
        ico.append('\0'); // no palette
        ico.append('\0');
        put16(1); // planes
        put16(32); // bits per pixel
        put32(static_cast<quint32>(images[i].size()));
        put32(offset);
        offset += static_cast<quint32>(images[i].size());
    }
    for (const QByteArray &image : images)
        ico.append(image);
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(ico) == ico.size() && file.flush();
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: kestrova_icon_writer FOLDER [ICO-FILE]\n");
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
    if (argc == 3 && !writeIcoFile(QString::fromLocal8Bit(argv[2]))) {
        std::fprintf(stderr, "kestrova_icon_writer: could not write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
