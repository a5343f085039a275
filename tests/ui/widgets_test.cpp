// SPDX-License-Identifier: MIT
#include "presentation/widgets/kestrova_logo_painter.h"
#include "ui_fixture.h"

#include <QImage>
#include <QPainter>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlEngine>

namespace {

TEST(KestrovaLogoTest, ABoxThatIsNotSquareIsDrawnAtTheShorterSideFromTheTopLeft)
{
    const QColor background = QColor::fromRgba(0xFFBEF264);
    const QColor foreground = QColor::fromRgba(0xFF243600);
    QImage image(400, 200, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    KestrovaLogoPainter::paintLogo(painter, image.size(), background, foreground);
    painter.end();

    // The tile spans 0..200 on both axes: its rounded corner starts at 112/512.
    EXPECT_EQ(image.pixelColor(100, 12), background) << "inside the tile, above the monitor";
    EXPECT_EQ(image.pixelColor(2, 2).alpha(), 0) << "outside the rounded corner";
    EXPECT_EQ(image.pixelColor(205, 100).alpha(), 0) << "right of the square";
    EXPECT_EQ(image.pixelColor(300, 100).alpha(), 0);
    // The monitor's top edge at y = 118 design units, x at its middle.
    EXPECT_EQ(image.pixelColor(100, qRound(118 * 200 / 512.0)), foreground);
    // The lens centre ring is stroked, the lens inside it is background.
    EXPECT_EQ(image.pixelColor(100, qRound(244 * 200 / 512.0)), background);
}

class StatusPillTest : public UiFixture {
protected:
    QQuickItem *pill(const QString &phase, const QString &message, int room)
    {
        auto *component = new QQmlComponent(&ui->engine(), window());
        component->setData(
            QStringLiteral("import QtQuick\nimport Kestrova\nItem { width: %1; StatusPill {} }").arg(room).toUtf8(),
            QUrl(QStringLiteral("qrc:/pill_test.qml")));
        auto *holder = qobject_cast<QQuickItem *>(component->create());
        EXPECT_NE(holder, nullptr) << component->errorString().toStdString();
        holder->setParentItem(window()->contentItem());
        QQuickItem *result = holder->childItems().first();
        result->setProperty("phase", phase);
        result->setProperty("message", message);
        EXPECT_TRUE(QQuickTest::qWaitForPolish(window()));
        return result;
    }
};

TEST_F(StatusPillTest, WaitingAndIdleLookTheSame)
{
    startApp();
    QQuickItem *idle = pill(QStringLiteral("idle"), QStringLiteral("Ready"), 400);
    QQuickItem *waiting = pill(QStringLiteral("waiting"), QStringLiteral("Ready"), 400);
    QQuickItem *failed = pill(QStringLiteral("failed"), QStringLiteral("Ready"), 400);
    EXPECT_EQ(idle->property("color"), waiting->property("color"));
    EXPECT_EQ(idle->property("tone"), waiting->property("tone"));
    EXPECT_NE(idle->property("tone"), failed->property("tone"));
    EXPECT_EQ(failed->property("tone").value<QColor>().rgba(), 0xFFFF7B7B);
}

TEST_F(StatusPillTest, ALongMessageStaysOnOneLineCutWithAnEllipsis)
{
    startApp();
    const QString longMessage = QStringLiteral("Camera and microphone permissions are required for streaming.");
    QQuickItem *narrow = pill(QStringLiteral("failed"), longMessage, 160);
    QQuickItem *text = narrow->findChild<QQuickItem *>(QStringLiteral("statusMessage"));
    ASSERT_NE(text, nullptr);
    EXPECT_LE(narrow->width(), 160);
    EXPECT_EQ(text->property("lineCount").toInt(), 1);
    EXPECT_TRUE(text->property("truncated").toBool());

    QQuickItem *roomy = pill(QStringLiteral("failed"), QStringLiteral("Ready"), 400);
    EXPECT_LT(roomy->width(), 120) << "as wide as its content";
}

} // namespace
