// SPDX-License-Identifier: MIT
#include "presentation/camera_controls_panel_model.h"

#include "support/manual_clock.h"
#include "unit/application/session_flow_fixture.h"

#include <QCoreApplication>

namespace {

using namespace std::chrono_literals;

// Drives the panel's model through a session whose signaling and WebRTC ends are test doubles.
// live() brings a receiver up to the live state and delivers the camera's list of controls, from
// which the model builds its rows. The tests then change controls through the model, read the
// requests from signaling->sent and play the camera's replies with answer(). Pacing runs on the
// manual clock, so a held request leaves when the test advances it. The constants here are list
// entries as the camera sends them.
const Json zoom { { "name", "zoom" }, { "min", 1 }, { "max", 4 }, { "step", 0.1 }, { "value", 2 } };
const Json torch { { "name", "torch" }, { "value", false } };
// Listed in automatic mode with a value of 0.5 beside it, so the row can show "Auto" while it
// still holds a number to return to.
const Json focus { { "name", "focus" }, { "min", 0 }, { "max", 10 }, { "step", 0.01 }, { "value", 0.5 },
    { "auto", true } };
// Has no "auto" key, which means no automatic mode at all. That differs from white balance below,
// where "auto" is false: the mode exists but is off.
const Json exposure { { "name", "exposure" }, { "min", -2 }, { "max", 2 }, { "step", 0.5 }, { "value", 0.5 } };
const Json whiteBalance { { "name", "white_balance" }, { "min", 2800 }, { "max", 7500 }, { "step", 100 },
    { "value", 5000 }, { "auto", false } };

class CameraControlsPanelModelTest : public SessionFlowTest {
protected:
    // The session's pacer runs on the clock: it goes first.
    ~CameraControlsPanelModelTest() override
    {
        // The panel holds a pointer to the controller, so it goes before it. The controller is
        // inherited and would otherwise outlive clock, which is a member of this class and is
        // destroyed before the base.
        panel.reset();
        controller.reset();
    }

    // A live receiver whose camera then lists `controls`.
    CameraControlsPanelModel &live(const Json &controls)
    {
        // The callback puts the manual clock into the session's services, so that pacing moves
        // with clock.advance() and not with real time.
        TestController &c = startFlows([this](SessionServices &services) { services.clock = &clock; });
        panel = std::make_unique<CameraControlsPanelModel>();
        panel->setController(&c);
        waitForTask(c.startReceiver(LinkTransport::wifi));
        signaling->admitCamera();
        // Runs the events still queued after the camera was admitted, so that the answer below
        // meets a session that has dealt with the admission.
        QCoreApplication::processEvents();
        signaling->deliver(Json { { "type", "answer" }, { "sdp", "answer-sdp" } });
        webRtc->reportState(PeerConnectionState::connected);
        // A non-fatal check, because googletest's ASSERT macros need a function that returns void.
        EXPECT_EQ(c.state(), SessionState::live);
        signaling->deliver(Json { { "type", "camera_controls" }, { "controls", controls } });
        return *panel;
    }

    // Reads controls() afresh on each call, so the result is the row as it stands now and a copy
    // kept from before a change goes stale. An unknown name fails the test and gives an empty map,
    // whose values then read as zero, false or empty text.
    QVariantMap row(const QString &name) const
    {
        for (const QVariant &entry : panel->controls()) {
            if (entry.toMap().value(QStringLiteral("name")) == name)
                return entry.toMap();
        }
        ADD_FAILURE() << "no row " << name.toStdString();
        return {};
    }

    // Takes the message by value because it adds the type. The caller gives the control's name and
    // the value it reached, plus "refused" with a reason when the camera turned the request down.
    void answer(Json message)
    {
        message["type"] = "camera_control";
        signaling->deliver(message);
    }

    ManualClock clock;
    std::unique_ptr<CameraControlsPanelModel> panel;
};

TEST_F(CameraControlsPanelModelTest, EachControlTheCameraListsIsARowWithItsLabelKindRangeAndValue)
{
    CameraControlsPanelModel &model = live(Json::array({ zoom, torch, focus, exposure, whiteBalance }));
    EXPECT_TRUE(model.available());
    EXPECT_EQ(model.names(), QStringList({ "zoom", "torch", "focus", "exposure", "white_balance" }));

    struct Case {
        const char *name;
        const char *label;
        const char *kind;
        double min, max, step, value;
        bool hasAuto, automatic;
        const char *valueText;
    };
    // The torch entry has no range, so as a switch it gets 0 to 1 in steps of 1, and its false
    // reads as 0. Focus is automatic, so its text is "Auto" although the value stays 0.5. Exposure
    // carries a sign and white balance no decimals.
    const Case cases[] = {
        { "zoom", "Zoom", "range", 1, 4, 0.1, 2, false, false, "2.0×" },
        { "torch", "Torch", "switch", 0, 1, 1, 0, false, false, "Off" },
        { "focus", "Focus", "range", 0, 10, 0.01, 0.5, true, true, "Auto" },
        { "exposure", "Exposure", "range", -2, 2, 0.5, 0.5, false, false, "+0.5 EV" },
        { "white_balance", "White balance", "range", 2800, 7500, 100, 5000, true, false, "5000 K" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QVariantMap shown = row(QString::fromUtf8(c.name));
        EXPECT_EQ(shown.value("label").toString(), QString::fromUtf8(c.label));
        EXPECT_EQ(shown.value("kind").toString(), QString::fromUtf8(c.kind));
        EXPECT_DOUBLE_EQ(shown.value("min").toDouble(), c.min);
        EXPECT_DOUBLE_EQ(shown.value("max").toDouble(), c.max);
        EXPECT_DOUBLE_EQ(shown.value("step").toDouble(), c.step);
        EXPECT_DOUBLE_EQ(shown.value("value").toDouble(), c.value);
        EXPECT_EQ(shown.value("hasAuto").toBool(), c.hasAuto);
        EXPECT_EQ(shown.value("auto").toBool(), c.automatic);
        // Decoded as UTF-8 because the zoom text contains a multiplication sign, which is not
        // ASCII.
        EXPECT_EQ(shown.value("valueText").toString(), QString::fromUtf8(c.valueText));
    }

    // The rows belong to the live session.
    waitForTask(controller->stop());
    EXPECT_FALSE(model.available());
    EXPECT_TRUE(model.controls().isEmpty());
    EXPECT_TRUE(model.names().isEmpty());
}

TEST_F(CameraControlsPanelModelTest, ACameraThatListsNoControlsOffersNoPanel)
{
    CameraControlsPanelModel &model = live(Json::array());
    EXPECT_FALSE(model.available());
    EXPECT_TRUE(model.controls().isEmpty());
    // Only controls this end knows make a row.
    signaling->deliver(Json { { "type", "camera_controls" },
        { "controls", Json::array({ Json { { "name", "iso" }, { "min", 100 }, { "max", 800 }, { "value", 100 } } }) } });
    // The "iso" entry has a full range and a value, so it is the unknown name alone that keeps it
    // out.
    EXPECT_FALSE(model.available());
}

TEST_F(CameraControlsPanelModelTest, ASliderMoveIsSentPacedAndShownUntilTheCameraReportsIt)
{
    CameraControlsPanelModel &model = live(Json::array({ zoom, torch }));
    // Starting the session may already have sent messages, so the counts below are relative to
    // this one.
    const std::size_t before = signaling->sent.size();

    // Steps count from the minimum: (2.93 - 1) / 0.1 = 19.3, rounded to 19 steps, gives 1 + 1.9 =
    // 2.9.
    model.setValue(QStringLiteral("zoom"), 2.93);
    ASSERT_EQ(signaling->sent.size(), before + 1);
    EXPECT_EQ(signaling->sent.back()["type"], "set_camera_control");
    EXPECT_EQ(signaling->sent.back()["name"], "zoom");
    EXPECT_NEAR(signaling->sent.back()["value"].get<double>(), 2.9, 1e-9) << "snapped to the step";
    EXPECT_NEAR(row("zoom").value("value").toDouble(), 2.9, 1e-9) << "fitted as sent, before any answer";
    EXPECT_EQ(row("zoom").value("valueText").toString(), "2.9×");

    // Dragged on: paced, and the row follows the hand, not the camera's
    // answer to the earlier value.
    model.setValue(QStringLiteral("zoom"), 3.5);
    EXPECT_EQ(signaling->sent.size(), before + 1);
    answer(Json { { "name", "zoom" }, { "value", 2.9 } });
    EXPECT_DOUBLE_EQ(row("zoom").value("value").toDouble(), 3.5);
    // Lets the pacing interval pass, which releases the held 3.5. The clock has not moved since
    // the first request, so until here nothing more could go out.
    clock.advance(200ms);
    ASSERT_EQ(signaling->sent.size(), before + 2);
    EXPECT_NEAR(signaling->sent.back()["value"].get<double>(), 3.5, 1e-9);
    answer(Json { { "name", "zoom" }, { "value", 3.5 } });
    EXPECT_DOUBLE_EQ(row("zoom").value("value").toDouble(), 3.5);

    // Reported, the row shows the camera's value again, whatever moved it.
    answer(Json { { "name", "zoom" }, { "value", 1.5 } });
    EXPECT_DOUBLE_EQ(row("zoom").value("value").toDouble(), 1.5);

    // The clock has not moved since zoom's 3.5 went out, yet this request leaves at once: one
    // control's pacing does not hold back another.
    model.setOn(QStringLiteral("torch"), true);
    EXPECT_EQ(signaling->sent.back(), (Json { { "type", "set_camera_control" }, { "name", "torch" }, { "value", true } }));
    EXPECT_EQ(row("torch").value("valueText").toString(), "On");
}

TEST_F(CameraControlsPanelModelTest, AutoTogglesAskForTheModeAndManualKeepsTheValueReached)
{
    CameraControlsPanelModel &model = live(Json::array({ focus, whiteBalance }));

    // Asking for the mode sends "auto" without a value, and the row changes before the camera has
    // answered.
    model.setAuto(QStringLiteral("white_balance"), true);
    EXPECT_EQ(signaling->sent.back(),
        (Json { { "type", "set_camera_control" }, { "name", "white_balance" }, { "auto", true } }));
    EXPECT_TRUE(row("white_balance").value("auto").toBool());
    EXPECT_EQ(row("white_balance").value("valueText").toString(), "Auto");

    // Leaving automatic mode sends the current value and no "auto" key: 0.5 goes out as an
    // ordinary value request, and the row shows it in place of "Auto".
    model.setAuto(QStringLiteral("focus"), false);
    EXPECT_EQ(signaling->sent.back(),
        (Json { { "type", "set_camera_control" }, { "name", "focus" }, { "value", 0.5 } }));
    EXPECT_FALSE(row("focus").value("auto").toBool());
    EXPECT_EQ(row("focus").value("valueText").toString(), "0.50 m");
}

TEST_F(CameraControlsPanelModelTest, ARefusalIsTheNoticeUntilTheCamerasNextAnswerTakesARequest)
{
    CameraControlsPanelModel &model = live(Json::array({ zoom, torch }));
    EXPECT_EQ(model.notice(), QString());

    // Refused here: nothing goes out.
    const std::size_t before = signaling->sent.size();
    // The zoom entry was listed without "auto", so the model can refuse on its own and explain why
    // in the notice.
    model.setAuto(QStringLiteral("zoom"), true);
    EXPECT_EQ(model.notice(), "The camera's zoom has no automatic mode.");
    EXPECT_EQ(signaling->sent.size(), before);

    // Refused by the camera: the row goes back to the value it kept.
    model.setOn(QStringLiteral("torch"), true);
    answer(Json { { "name", "torch" }, { "value", false }, { "refused", "The torch is in use by another app." } });
    EXPECT_EQ(model.notice(), "The torch is in use by another app.");
    EXPECT_EQ(row("torch").value("valueText").toString(), "Off");

    // The notice is shared by the whole panel: an accepted answer for zoom clears the one the
    // torch left.
    answer(Json { { "name", "zoom" }, { "value", 3 } });
    EXPECT_EQ(model.notice(), QString());
}

TEST_F(CameraControlsPanelModelTest, APointHasNoRowAndATapSendsIt)
{
    const Json point { { "name", "point" }, { "kind", "point" } };
    CameraControlsPanelModel &model = live(Json::array({ point }));
    // A point alone opens no panel; a tap on the picture sets it.
    EXPECT_FALSE(model.available());
    EXPECT_TRUE(model.pointAvailable());
    EXPECT_TRUE(model.controls().isEmpty());
    const std::size_t before = signaling->sent.size();
    // Coordinates are fractions of the picture, held within 0 to 1: x = 0.25 passes unchanged, y =
    // 1.5 goes out as 1.0.
    model.setPoint(0.25, 1.5);
    ASSERT_EQ(signaling->sent.size(), before + 1);
    EXPECT_EQ(signaling->sent.back()["name"], "point");
    EXPECT_EQ(signaling->sent.back()["x"], 0.25);
    EXPECT_EQ(signaling->sent.back()["y"], 1.0);
    answer(Json { { "name", "point" }, { "x", 0.25 }, { "y", 1.0 } });
    EXPECT_TRUE(model.notice().isEmpty());

    // A new list replaces the old one. Zoom now opens the panel, while the point still adds no
    // row.
    signaling->deliver(Json { { "type", "camera_controls" }, { "controls", Json::array({ zoom, point }) } });
    EXPECT_TRUE(model.available());
    EXPECT_EQ(model.names(), QStringList { QStringLiteral("zoom") });
}

TEST_F(CameraControlsPanelModelTest, ACameraWithoutAPointTakesNoTap)
{
    CameraControlsPanelModel &model = live(Json::array({ zoom }));
    EXPECT_FALSE(model.pointAvailable());
    model.setPoint(0.5, 0.5);
    EXPECT_EQ(model.notice(), QStringLiteral("This camera has no point control."));
}

} // namespace
