// SPDX-License-Identifier: MIT
#include "application/session_controller.h"
#include "application/session_services.h"
#include "domain/models/release_version.h"
#include "data/platform/deep_links.h"
#include "data/platform/messenger.h"
#include "data/platform/settings_store.h"
#include "data/services/video_renderer.h"
#include "data/services/virtual_camera_service.h"
#include "data/services/webrtc/engine_warmup.h"
#include "desktop_session_services.h"
#include "desktop_virtual_camera_host.h"
#include "domain/errors/format_error.h"
#include "domain/models/pairing_info.h"
#include "headless/headless_options.h"
#include "headless/headless_receiver.h"
#include "headless/headless_sender.h"
#include "headless/remembered_receiver_link.h"
#include "headless/settings_command.h"
#include "headless/stdin_command_reader.h"
#include "headless/termination_watcher.h"
#include "kestrova_app.h"
#include "virtual_camera_component.h"
#include "virtual_microphone_component.h"

#ifdef Q_OS_LINUX
#include "linux/linux_virtual_camera.h"
#include "linux/linux_virtual_microphone.h"
#include "linux/pipewire_device_provider.h"
#endif

#ifdef Q_OS_WIN
#include "com_apartment.h"
#include "command_line_arguments.h"
#include "console_attachment.h"
#include "running_instance_mutex.h"
#include "title_bar_theme.h"
#endif

#ifdef KESTROVA_ENABLE_UI
#include "presentation/shell/kestrova_ui.h"

#include <QGuiApplication>
#include <QQuickWindow>
#endif

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocale>
#include <QString>
#include <QUrl>

#include <atomic>
#include <cstdio>
#include <memory>
#include <optional>
#include <variant>

namespace {

void printUsage(std::FILE *out)
{
    std::fputs("Kestrova turns a phone or any computer with a camera into a low-latency\n"
               "webcam for this desktop.\n"
               "\n",
        out);
    std::fputs(qPrintable(HeadlessOptions::usage()), out);
#ifndef KESTROVA_ENABLE_UI
    std::fputs("\nThis build has no window (it was built with ENABLE_UI=OFF).\n", out);
#endif
}

void nameApplication()
{
    QCoreApplication::setApplicationName(QStringLiteral("Kestrova"));
    // The app's only locale.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

// The host's virtual camera, where this platform has one: it shows what the
// received-video renderer shows.
std::unique_ptr<VirtualCameraComponent> makeVirtualCamera(SessionServices &services)
{
#ifdef Q_OS_LINUX
    return std::make_unique<LinuxVirtualCamera>(*services.remoteRenderer);
#else
    Q_UNUSED(services);
    return nullptr;
#endif
}

// The host's virtual microphone, where this platform has one: it carries the
// sound of the stream the received-video renderer shows.
std::unique_ptr<VirtualMicrophoneComponent> makeVirtualMicrophone(SessionServices &services)
{
#ifdef Q_OS_LINUX
    return std::make_unique<LinuxVirtualMicrophone>(*services.remoteRenderer);
#else
    Q_UNUSED(services);
    return nullptr;
#endif
}

// Before Qt Multimedia starts its device monitor (with the first video sink).
void avoidBrokenDeviceProviders()
{
#ifdef Q_OS_LINUX
    PipeWireDeviceProvider::setAside();
#endif
}

// Runs `task` on the event loop and returns the exit code it gives.
int runToEnd(QCoreApplication &application, QCoro::Task<int> task)
{
    auto runner = [](QCoreApplication &app, QCoro::Task<int> work) -> QCoro::Task<> {
        const int code = co_await std::move(work);
        // The work may finish before the loop runs, when exit() does nothing.
        QMetaObject::invokeMethod(
            &app, [&app, code] { app.exit(code); }, Qt::QueuedConnection);
    };
    QCoro::Task<> running = runner(application, std::move(task));
    return application.exec();
}

int runSettings(int argc, char **argv, const HeadlessOptions &options)
{
    QCoreApplication application(argc, argv);
    nameApplication();
    SettingsStore store;
    SettingsCommand command(store);
    switch (options.command) {
    case HeadlessOptions::Command::settingsGet:
        return command.get(options.key);
    case HeadlessOptions::Command::settingsList:
        return command.list();
    case HeadlessOptions::Command::settingsRemembered:
        return command.remembered();
    case HeadlessOptions::Command::settingsForget:
        return runToEnd(application, command.forget(options.key));
    default:
        return runToEnd(application, command.set(options.key, options.value));
    }
}

int runHeadless(int argc, char **argv, const HeadlessOptions &options)
{
    // First thing: the engine's certificate and plugins take longer than the
    // rest of start-up, and a camera joins its receiver right after it.
    EngineWarmup warmup(options.command == HeadlessOptions::Command::send ? EngineWarmup::Media::sending
                                                                          : EngineWarmup::Media::receiving);
    avoidBrokenDeviceProviders();
    QCoreApplication application(argc, argv);
    nameApplication();

    std::optional<PairingInfo> link;
    if (options.command == HeadlessOptions::Command::send && options.remembered) {
        std::variant<PairingInfo, QString> remembered = rememberedReceiverLink();
        if (const QString *failure = std::get_if<QString>(&remembered)) {
            std::fprintf(stderr, "kestrova: %s\n", qPrintable(*failure));
            return HeadlessOptions::exitStartFailed;
        }
        link = std::get<PairingInfo>(std::move(remembered));
    } else if (options.command == HeadlessOptions::Command::send) {
        try {
            link = PairingInfo::parse(options.link);
        } catch (const FormatError &error) {
            std::fprintf(stderr, "kestrova: %s\n", qPrintable(error.text()));
            return HeadlessOptions::exitUsage;
        }
    }

    Messenger messenger;
    DesktopVirtualCameraHost virtualCameraHost;
    SessionServices services = desktopSessionServices(messenger, virtualCameraHost);
    const std::unique_ptr<VirtualCameraComponent> virtualCamera = makeVirtualCamera(services);
    const std::unique_ptr<VirtualMicrophoneComponent> virtualMicrophone = makeVirtualMicrophone(services);
    virtualCameraHost.attach(virtualCamera.get(), virtualMicrophone.get());
    SessionController controller { std::move(services) };
    std::unique_ptr<HeadlessSession> session;
    if (link)
        session = std::make_unique<HeadlessSender>(controller, options.json, options.stay, *link);
    else
        session = std::make_unique<HeadlessReceiver>(
            controller, options.json, options.stay, options.interfaceName, options.quality, options.transport);

    const std::unique_ptr<TerminationWatcher> signals = TerminationWatcher::create();
    QObject::connect(signals.get(), &TerminationWatcher::terminationRequested, session.get(),
        [&] { session->end(HeadlessOptions::exitEnded); });
    StdinCommandReader commands(CommandInput::standardInput());
    QObject::connect(&commands, &StdinCommandReader::commandReceived, session.get(), &HeadlessSession::handleCommand);
    QObject::connect(
        session.get(), &HeadlessSession::finished, &application, &QCoreApplication::exit, Qt::QueuedConnection);

    session->setVirtualCameraStatus(std::make_shared<VirtualCameraService>(&virtualCameraHost));
    session->run();
    const int code = application.exec();
    session.reset();
    controller.dispose();
    return code;
}

#ifdef KESTROVA_ENABLE_UI
int runWindow(int argc, char **argv, std::optional<QUrl> link)
{
    QElapsedTimer started;
    started.start();
    EngineWarmup warmup;
    avoidBrokenDeviceProviders();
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

    // The host's half of the native channels and its virtual camera live as
    // long as the window.
    Messenger messenger;
    DesktopVirtualCameraHost virtualCameraHost;
    SessionServices services = desktopSessionServices(messenger, virtualCameraHost);
    const std::unique_ptr<VirtualCameraComponent> virtualCamera = makeVirtualCamera(services);
    const std::unique_ptr<VirtualMicrophoneComponent> virtualMicrophone = makeVirtualMicrophone(services);
    virtualCameraHost.attach(virtualCamera.get(), virtualMicrophone.get());
    KestrovaApp app(deepLinks, std::move(services));
    app.start();
    KestrovaUi ui(app);
    if (!ui.load())
        return 1;
    qInfo("Kestrova window opened");
#ifdef Q_OS_WIN
    // Qt draws the frame's DPI scaling and the rest; the title bar's colour is
    // the system's, and follows the user's app mode only when asked.
    TitleBarTheme titleBar;
    titleBar.follow(reinterpret_cast<HWND>(ui.window()->winId()));
#endif
    // How long a start takes to put its first picture on the screen: what
    // a user waits for, and what a change to the drawing path must not cost.
    auto firstFrame = std::make_shared<std::atomic<bool>>(false);
    QObject::connect(
        ui.window(), &QQuickWindow::frameSwapped, ui.window(),
        [started, firstFrame, &app] {
            if (firstFrame->exchange(true))
                return;
            qInfo("Kestrova window: first frame on screen %lld ms after start",
                static_cast<long long>(started.elapsed()));
            // Swaps come on the render thread; the updater lives on the main one.
            QMetaObject::invokeMethod(&app, &KestrovaApp::startUpdater, Qt::QueuedConnection);
        },
        Qt::DirectConnection);
    QObject::connect(&application, &QCoreApplication::aboutToQuit, &app, &KestrovaApp::dispose);
    return application.exec();
}
#endif

// The program's arguments, without its path.
QStringList commandLineArguments(int argc, char **argv)
{
    QStringList arguments;
#ifdef Q_OS_WIN
    // argv is in the ANSI code page, which loses what it cannot say.
    Q_UNUSED(argc);
    Q_UNUSED(argv);
    for (const std::string &argument : CommandLineArguments::ofThisProcess())
        arguments.append(QString::fromStdString(argument));
#else
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
#endif
    return arguments;
}

} // namespace

int main(int argc, char **argv)
{
#ifdef Q_OS_WIN
    // A windowed program: its output reaches the console it was started from.
    ConsoleAttachment::attach();
    // Marks for installers and the updater that Kestrova runs; never refuses
    // a second start.
    const RunningInstanceMutex running;
    const ComApartment com;
#endif
    const QStringList arguments = commandLineArguments(argc, argv);
    const auto parsed = HeadlessOptions::parse(arguments);
    if (const auto *error = std::get_if<HeadlessOptions::UsageError>(&parsed)) {
        std::fprintf(stderr, "kestrova: %s\n\n", qPrintable(error->message));
        printUsage(stderr);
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
        printUsage(stdout);
        return 0;
    case HeadlessOptions::Command::receive:
    case HeadlessOptions::Command::send:
        return runHeadless(argc, argv, options);
    case HeadlessOptions::Command::settingsGet:
    case HeadlessOptions::Command::settingsSet:
    case HeadlessOptions::Command::settingsList:
    case HeadlessOptions::Command::settingsRemembered:
    case HeadlessOptions::Command::settingsForget:
        return runSettings(argc, argv, options);
    case HeadlessOptions::Command::window:
        break;
    }
#ifdef KESTROVA_ENABLE_UI
    if (options.link.isEmpty())
        return runWindow(1, argv, std::nullopt);
    return runWindow(1, argv, QUrl(options.link));
#else
    printUsage(stderr);
    return 2;
#endif
}
