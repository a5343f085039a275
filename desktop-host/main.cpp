// SPDX-License-Identifier: MIT
#include "application/session_services.h"
#include "application/updates/release_version.h"
#include "data/platform/deep_links.h"
#include "data/platform/messenger.h"
#include "kestrova_app.h"
#include "virtual_camera_host_handler.h"

#ifdef KESTROVA_ENABLE_UI
#include "presentation/shell/kestrova_ui.h"

#include <QGuiApplication>
#include <QLocale>
#include <QQuickWindow>
#endif

#include <QString>
#include <QUrl>

#include <cstdio>
#include <cstring>
#include <optional>

namespace {

void printUsage(std::FILE *out)
{
    std::fputs("Usage: kestrova [LINK | --version | --help]\n"
               "\n"
               "Kestrova turns a phone or any computer with a camera into a low-latency\n"
               "webcam for this desktop.\n"
               "\n"
#ifdef KESTROVA_ENABLE_UI
               "Without arguments kestrova opens its window. Given a kestrova: pairing link\n"
               "it opens the camera screen for that link, in the window that already runs\n"
               "if there is one.\n"
#else
               "This build has no window (it was built with ENABLE_UI=OFF).\n"
#endif
               "\n"
               "Options:\n"
               "  --version   print the release and exit\n"
               "  --help      print this help and exit\n",
        out);
}

#ifdef KESTROVA_ENABLE_UI
int runWindow(int argc, char **argv, std::optional<QUrl> link)
{
    KestrovaUi::prepareApplication();
    QGuiApplication application(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("Kestrova"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Kestrova"));
    QGuiApplication::setDesktopFileName(QStringLiteral("kestrova"));
    // The app's only locale.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));

    // A link for a window that already runs goes there; this start ends.
    if (link && DeepLinks::forwardToRunningInstance(*link))
        return 0;
    DeepLinks deepLinks(link);
    // A second instance without the socket still works; it only cannot take
    // hand-overs, which keep going to the first one.
    if (deepLinks.listen())
        qInfo("Kestrova listens for pairing links");
    DeepLinks::registerUrlScheme();

    // The host's half of the native channels lives as long as the window.
    Messenger messenger;
    VirtualCameraHostHandler::install(messenger);
    KestrovaApp app(deepLinks, SessionServices(messenger));
    app.start();
    KestrovaUi ui(app);
    if (!ui.load())
        return 1;
    qInfo("Kestrova window opened");
    QObject::connect(&application, &QCoreApplication::aboutToQuit, &app, &KestrovaApp::dispose);
    return application.exec();
}
#endif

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
#ifdef KESTROVA_ENABLE_UI
    if (argc == 1)
        return runWindow(argc, argv, std::nullopt);
    if (argc == 2 && std::strncmp(argv[1], "kestrova:", 9) == 0)
        return runWindow(1, argv, QUrl(QString::fromUtf8(argv[1])));
#endif
    printUsage(stderr);
    return 2;
}
