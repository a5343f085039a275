// SPDX-License-Identifier: MIT
#include "presentation/widgets/kestrova_logo_painter.h"
#include "ui_fixture.h"

#include <QImage>
#include <QPainter>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlEngine>

namespace {

// Checks widgets by what they draw or measure. The logo is painted straight onto a QImage without
// an app, while the status pill and the overlays are small pieces of QML hung in the running app's
// window. Both QML fixtures compile with the app's own engine, so startApp has to come first: the
// pill tests call it themselves, and the overlay helper calls it for its tests. After parenting
// the new item they wait for polish, and only then read sizes or grab pixels.
TEST(KestrovaLogoTest, ABoxThatIsNotSquareIsDrawnAtTheShorterSideFromTheTopLeft)
{
    // Both colours are fully opaque, so premultiplied storage keeps their channels unchanged and
    // the pixels can be compared exactly.
    const QColor background = QColor::fromRgba(0xFFBEF264);
    const QColor foreground = QColor::fromRgba(0xFF243600);
    QImage image(400, 200, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    KestrovaLogoPainter::paintLogo(painter, image.size(), background, foreground);
    // The painter has to finish with the image before its pixels are read.
    painter.end();

    // The tile spans 0..200 on both axes: its rounded corner starts at 112/512.
    EXPECT_EQ(image.pixelColor(100, 12), background) << "inside the tile, above the monitor";
    // The corner radius is 112 * 200 / 512 = 43.75 pixels. This point lies about 58 pixels from
    // the arc's centre, so it must stay transparent.
    EXPECT_EQ(image.pixelColor(2, 2).alpha(), 0) << "outside the rounded corner";
    // A tile centred in the 400 pixel width would span 100..300 and cover this point, so it tells
    // top-left placement from centring.
    EXPECT_EQ(image.pixelColor(205, 100).alpha(), 0) << "right of the square";
    EXPECT_EQ(image.pixelColor(300, 100).alpha(), 0);
    // The monitor's top edge at y = 118 design units, x at its middle.
    EXPECT_EQ(image.pixelColor(100, qRound(118 * 200 / 512.0)), foreground);
    // The lens centre ring is stroked, the lens inside it is background.
    EXPECT_EQ(image.pixelColor(100, qRound(244 * 200 / 512.0)), background);
}

class StatusPillTest : public UiFixture {
protected:
    // Returns the StatusPill itself, not the holder that limits it to `room` pixels. Pills from
    // several calls lie on top of one another, so compare their properties, not their pixels.
    QQuickItem *pill(const QString &phase, const QString &message, int room)
    {
        auto *component = new QQmlComponent(&ui->engine(), window());
        // The QML comes from this string; the URL serves as its base address and as its name in
        // error messages.
        component->setData(
            QStringLiteral("import QtQuick\nimport Kestrova\nItem { width: %1; StatusPill {} }").arg(room).toUtf8(),
            QUrl(QStringLiteral("qrc:/pill_test.qml")));
        auto *holder = qobject_cast<QQuickItem *>(component->create());
        EXPECT_NE(holder, nullptr) << component->errorString().toStdString();
        // An item made from C++ has no visual parent, and until it gets one it is in no window and
        // is not polished.
        holder->setParentItem(window()->contentItem());
        QQuickItem *result = holder->childItems().first();
        // Phase and message are set as properties rather than written into the QML, so their text
        // needs no quoting.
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
    // The three pills share message and room, so a difference can come only from the phase.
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
    // Both checks are needed: one line alone could also be text running past the pill's edge.
    EXPECT_EQ(text->property("lineCount").toInt(), 1);
    EXPECT_TRUE(text->property("truncated").toBool());

    QQuickItem *roomy = pill(QStringLiteral("failed"), QStringLiteral("Ready"), 400);
    // The holder is 400 wide here, so a pill that filled its room would fail.
    EXPECT_LT(roomy->width(), 120) << "as wide as its content";
}

// The stage's drawn overlays, on a white square at the window's top left:
// each point of a table must come out in its colour.
class OverlayItemTest : public UiFixture {
protected:
    struct Expected {
        QPoint at;
        QColor colour;
        const char *what;
    };

    // Starts the app itself, so a test calls this once and does not call startApp. A failed ASSERT
    // leaves this helper, not the test that called it.
    void expectDrawn(const QString &overlay, const std::vector<Expected> &table)
    {
        startApp();
        auto *component = new QQmlComponent(&ui->engine(), window());
        // The high z puts the white square above the app's own page, and with no position given it
        // sits at 0,0, so the table's points are also window points.
        component->setData(QStringLiteral("import QtQuick\nimport Kestrova\n"
                                          "Rectangle { width: 200; height: 150; color: 'white'; z: 1000; %1 }")
                               .arg(overlay)
                               .toUtf8(),
            QUrl(QStringLiteral("qrc:/overlay_test.qml")));
        auto *holder = qobject_cast<QQuickItem *>(component->create());
        ASSERT_NE(holder, nullptr) << component->errorString().toStdString();
        holder->setParentItem(window()->contentItem());
        ASSERT_TRUE(QQuickTest::qWaitForPolish(window()));
        const QImage image = window()->grabWindow();
        ASSERT_FALSE(image.isNull());
        for (const Expected &point : table) {
            const QColor drawn = image.pixelColor(point.at);
            // Each channel may be off by 3, which leaves room for rounding in the blend.
            EXPECT_NEAR(drawn.red(), point.colour.red(), 3) << point.what;
            EXPECT_NEAR(drawn.green(), point.colour.green(), 3) << point.what;
            EXPECT_NEAR(drawn.blue(), point.colour.blue(), 3) << point.what;
        }
    }
};

TEST_F(OverlayItemTest, TheFreeCropVeilLeavesTheCropClearAndOutlinesIt)
{
    // 255 * (1 - 0.42) = 147.9, rounded to 148.
    const QColor veiled(148, 148, 148); // white under black at 0.42
    // The crop spans x 50..130 and y 40..100. The points at x = 49, x = 130 and y = 100 lie just
    // outside it, so the outline must straddle the edge. The dot points lie 3 to 4 pixels outside,
    // where the outline at y = 38 has already ended.
    expectDrawn(QStringLiteral("FreeCropPainter { anchors.fill: parent; cropRect: Qt.rect(50, 40, 80, 60) }"),
        {
            { { 90, 70 }, Qt::white, "inside the crop" },
            { { 90, 10 }, veiled, "above" },
            { { 90, 130 }, veiled, "below" },
            { { 20, 70 }, veiled, "left" },
            { { 170, 70 }, veiled, "right" },
            { { 10, 10 }, veiled, "beyond a corner" },
            { { 90, 41 }, Qt::white, "top outline" },
            { { 90, 38 }, veiled, "above the top outline" },
            { { 49, 70 }, Qt::white, "left outline" },
            { { 130, 70 }, Qt::white, "right outline" },
            { { 90, 100 }, Qt::white, "bottom outline" },
            { { 46, 43 }, Qt::white, "the top-left dot" },
            { { 133, 97 }, Qt::white, "the bottom-right dot" },
        });
}

// With radius 24 the top-left arc is centred on 24,24. The point 1,1 is about 32 pixels from it
// and masked; 12,12 is about 16 away and stays clear.
TEST_F(OverlayItemTest, TheCornerMaskCoversOnlyTheCornersOutsideTheRoundedEdge)
{
    expectDrawn(
        QStringLiteral("RoundedCornerMask { anchors.fill: parent; radius: 24; outside: 'red'; borderColor: 'red' }"),
        {
            { { 1, 1 }, Qt::red, "top-left corner" },
            { { 198, 1 }, Qt::red, "top-right corner" },
            { { 1, 148 }, Qt::red, "bottom-left corner" },
            { { 198, 148 }, Qt::red, "bottom-right corner" },
            { { 12, 12 }, Qt::white, "inside the top-left arc" },
            { { 187, 137 }, Qt::white, "inside the bottom-right arc" },
            { { 100, 75 }, Qt::white, "the middle" },
            { { 100, 1 }, Qt::white, "the top edge between the corners" },
            { { 1, 75 }, Qt::white, "the left edge between the corners" },
        });
}

} // namespace
