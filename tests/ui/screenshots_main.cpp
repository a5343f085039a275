// SPDX-License-Identifier: MIT
// Takes the screenshots of the README: the real app in a real window (run it
// under Xvfb through scripts/screenshots), one PNG per screen.
#include "application/session_services.h"
#include "data/platform/deep_links.h"
#include "data/platform/messenger.h"
#include "data/platform/settings_store.h"
#include "data/services/media_stream.h"
#include "domain/models/link_statuses.h"
#include "kestrova_app.h"
#include "presentation/router.h"
#include "presentation/shell/kestrova_ui.h"
#include "session_state_access.h"
#include "virtual_camera_host_handler.h"

#include <QCoro/QCoroTask>
#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QVideoFrame>
#include <QVideoFrameFormat>

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QtQuickTest/quicktest.h>

#include <cstdio>
#include <cstring>
#include <functional>

namespace {

struct Shot {
    const char *file;
    int width;
    int height;
    // Empty: the start-up screen at the end of its animation.
    QStringList routes;
    // Puts the app into the state the picture shows, once the route is open.
    std::function<void(KestrovaApp &)> prepare = {};
    // Feeds the receiver's renderer a test picture while the shot is taken.
    bool video = false;
};

// A 1280 × 720 test picture whose orientation can be read at a glance: "TOP"
// with an arrow at its top edge, "LEFT" and "RIGHT" at its sides.
QImage testPicture()
{
    QImage image(1280, 720, QImage::Format_ARGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 1280, 720);
    sky.setColorAt(0, QColor(0x1E, 0x3A, 0x8A));
    sky.setColorAt(1, QColor(0x0F, 0x76, 0x6E));
    painter.fillRect(image.rect(), sky);
    painter.setPen(QPen(QColor(255, 255, 255, 40), 2));
    for (int x = 0; x <= 1280; x += 80)
        painter.drawLine(x, 0, x, 720);
    for (int y = 0; y <= 720; y += 80)
        painter.drawLine(0, y, 1280, y);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(0xBE, 0xF2, 0x64));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPointF(240, 200), 90, 90);
    painter.drawPolygon(QPolygonF({ QPointF(640, 40), QPointF(700, 130), QPointF(580, 130) }));
    painter.setPen(Qt::white);
    QFont font(QStringLiteral("Inter"), 54, QFont::Black);
    painter.setFont(font);
    painter.drawText(QRect(0, 140, 1280, 100), Qt::AlignHCenter, QStringLiteral("TOP"));
    painter.drawText(QRect(40, 320, 400, 100), Qt::AlignLeft, QStringLiteral("LEFT"));
    painter.drawText(QRect(840, 320, 400, 100), Qt::AlignRight, QStringLiteral("RIGHT"));
    font.setPointSize(28);
    painter.setFont(font);
    painter.drawText(QRect(0, 560, 1280, 80), Qt::AlignHCenter, QStringLiteral("Kestrova test camera"));
    return image;
}

QVideoFrame videoFrame(const QImage &image)
{
    QVideoFrame frame(QVideoFrameFormat(image.size(), QVideoFrameFormat::Format_BGRA8888));
    if (!frame.map(QVideoFrame::WriteOnly))
        return {};
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(frame.bits(0) + y * frame.bytesPerLine(0), image.constScanLine(y), image.width() * 4);
    frame.unmap();
    return frame;
}

const PairingInfo shotPairing(QStringLiteral("192.168.1.20"), 8090, QStringLiteral("Zm9vYmFyYmF6cXV4MTIzNDU2"),
    LinkTransport::wifi, QStringLiteral("hd"));

void waitingForPhone(KestrovaApp &app)
{
    SessionStateAccess::set(*app.session(), LinkStatuses::receiverScanTheCode, shotPairing);
}

std::function<void(KestrovaApp &)> live(std::function<void(SessionController &)> display)
{
    return [display](KestrovaApp &app) {
        SessionStateAccess::set(*app.session(), LinkStatuses::receiverLive, shotPairing);
        if (display)
            display(*app.session());
    };
}

bool take(const Shot &shot, const QDir &out)
{
    QTemporaryDir home;
    Messenger messenger;
    VirtualCameraHostHandler::install(messenger);
    DeepLinks deepLinks;
    SessionServices services(messenger);
    services.settings = std::make_unique<SettingsStore>(home.filePath(QStringLiteral("Kestrova.conf")));
    KestrovaApp app(deepLinks, std::move(services));
    app.start();
    KestrovaUi ui(app);
    if (!ui.load())
        return false;
    QQuickWindow *window = ui.window();
    window->resize(shot.width, shot.height);
    if (!QTest::qWaitForWindowExposed(window) || !QTest::qWaitFor([&] { return app.session()->isReady(); }))
        return false;
    auto *stack = window->findChild<QQuickItem *>(QStringLiteral("routerStack"));
    auto current = [stack] { return stack->property("currentItem").value<QQuickItem *>(); };

    if (shot.routes.isEmpty()) {
        QQuickItem *splash = current();
        if (!QTest::qWaitFor([&] { return splash->property("glowProgress").toReal() >= 1.0; }))
            return false;
    } else {
        app.router()->go(shot.routes.first());
        for (qsizetype i = 1; i < shot.routes.size(); ++i)
            app.router()->push(shot.routes.at(i));
        if (!QTest::qWaitFor([&] { return !stack->property("busy").toBool() && current(); }))
            return false;
    }
    std::shared_ptr<MediaStream> stream;
    if (shot.video) {
        stream = std::make_shared<MediaStream>(QStringLiteral("screenshot"));
        stream->setTracks({ { QStringLiteral("video"), QStringLiteral("video"), true } });
        app.session()->remoteRenderer()->attach(stream);
    }
    if (shot.prepare) {
        // The receiver screen starts a real receiver: let it settle first.
        const bool settled = QTest::qWaitFor([&] {
            const LinkPhase phase = app.session()->status().phase();
            return phase != LinkPhase::idle && phase != LinkPhase::preparing;
        });
        if (!settled)
            return false;
        // Where this machine cannot host (no private network), the failed
        // start's snack bar would cover the pictured state.
        if (app.session()->status().error()) {
            QObject *bar = window->findChild<QObject *>(QStringLiteral("snackBar"));
            if (!bar || !QTest::qWaitFor([bar] { return bar->property("visible").toBool(); }))
                return false;
            QMetaObject::invokeMethod(bar, "close");
            if (!QTest::qWaitFor([bar] { return !bar->property("visible").toBool(); }))
                return false;
        }
        shot.prepare(app);
    }
    if (stream) {
        // About half a second of 30 fps video, so the view shows a frame.
        const QVideoFrame frame = videoFrame(testPicture());
        for (int i = 0; i < 15; ++i) {
            stream->publishFrame(frame);
            QTest::qWait(33);
        }
    } else if (shot.prepare) {
        QTest::qWait(300);
    }
    QQuickTest::qWaitForPolish(window);
    const QImage image = window->grabWindow();
    if (stream)
        app.session()->remoteRenderer()->detach();
    const QString path = out.filePath(QString::fromLatin1(shot.file));
    if (image.isNull() || !image.save(path))
        return false;
    std::printf("%s (%dx%d)\n", qPrintable(path), image.width(), image.height());
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    KestrovaUi::prepareApplication();
    QGuiApplication application(argc, argv);
    const QDir out(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs/screenshots"));
    if (!QDir().mkpath(out.path()))
        return 1;

    const Shot shots[] = {
        { "splash.png", 1280, 720, {} },
        { "home-wide.png", 1280, 720, { QStringLiteral("/") } },
        { "home-compact.png", 420, 880, { QStringLiteral("/") } },
        { "receiver-method.png", 1280, 720, { QStringLiteral("/receiver") } },
        { "camera-method.png", 1280, 720, { QStringLiteral("/camera") } },
        { "help.png", 1280, 720, { QStringLiteral("/"), QStringLiteral("/help") } },
        { "receiver-waiting-wide.png", 1280, 720, { QStringLiteral("/receiver/wifi") }, waitingForPhone },
        { "receiver-waiting-narrow.png", 420, 900, { QStringLiteral("/receiver/wifi") }, waitingForPhone },
        { "receiver-live-fit.png", 1280, 720, { QStringLiteral("/receiver/wifi") }, live({}), true },
        { "receiver-live-fill.png", 1280, 720, { QStringLiteral("/receiver/wifi") }, live([](SessionController &c) {
             QCoro::waitFor(c.setCropMode(QStringLiteral("fill")));
             c.updateCropPosition(QPointF(0, -1));
         }),
            true },
        { "receiver-live-free-crop.png", 1280, 720, { QStringLiteral("/receiver/wifi") },
            live([](SessionController &c) {
                QCoro::waitFor(c.setCropMode(QStringLiteral("free")));
                c.updateFreeCropRect(QRectF(QPointF(0.12, 0.1), QPointF(0.62, 0.82)));
            }),
            true },
        { "receiver-live-rotated-mirrored.png", 1280, 720, { QStringLiteral("/receiver/wifi") },
            live([](SessionController &c) {
                QCoro::waitFor(c.rotatePreview());
                QCoro::waitFor(c.setMirrorPreview(true));
            }),
            true },
        { "receiver-clean-preview.png", 1280, 720, { QStringLiteral("/receiver/wifi") },
            live([](SessionController &c) { c.setCleanPreview(true); }), true },
    };
    for (const Shot &shot : shots) {
        if (!take(shot, out)) {
            std::fprintf(stderr, "Kestrova screenshots: %s failed\n", shot.file);
            return 1;
        }
    }
    return 0;
}
