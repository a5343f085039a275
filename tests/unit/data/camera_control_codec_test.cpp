// SPDX-License-Identifier: MIT
// The camera-control messages on the wire: what decodes, what is dropped, and
// what goes out.
#include "data/services/signaling/signaling_message_codec.h"

#include <gtest/gtest.h>

namespace {

// Checks camera-control messages in both directions between JSON text and typed messages. Small
// builders such as this one make the expected controls and requests, which are compared with what
// decode() returns or handed to encode(). Decoding is lenient inside a message: a bad entry is
// left out of a list and a value of the wrong type is marked on the request, while a list that is
// no array or a request without a name yields no message. Encoded text is compared character by
// character, then decoded and encoded again, so key order and number format count too.
CameraControl range(const char *name, double min, double max, double step, double value,
    std::optional<bool> automatic = std::nullopt)
{
    return CameraControl { QString::fromLatin1(name), CameraControlRange { min, max, step }, value, automatic };
}

// A switch has no range; its state is held as the number 1 or 0 and goes over the wire as true or
// false.
CameraControl torch(bool on)
{
    return CameraControl { QStringLiteral("torch"), std::nullopt, on ? 1.0 : 0.0, std::nullopt };
}

// Only the name is set, so each test fills in just the field its frame carries and the comparison
// also covers the ones left unset.
CameraControlRequest request(const char *name)
{
    CameraControlRequest made;
    made.name = QString::fromLatin1(name);
    return made;
}

// Entries are judged one by one and the survivors keep their order: of the eleven below, five
// remain. Left out are the range whose min is above its max, the second zoom, the text value, the
// name that is a number, the control with no value and the bare string.
TEST(CameraControlCodecTest, AListKeepsTheControlsThatHoldTogether)
{
    const std::optional<SignalingMessage> decoded = SignalingMessageCodec::decode(R"({"type":"camera_controls",
        "controls":[
          {"name":"zoom","min":1,"max":10,"step":0.1,"value":2},
          {"name":"torch","value":true},
          {"name":"focus","auto":true,"min":0,"max":1,"step":0.01,"value":0.3},
          {"name":"exposure","min":-2,"max":2,"value":9},
          {"name":"white_balance","min":7000,"max":2800,"step":50,"value":5000},
          {"name":"zoom","min":1,"max":2,"value":1},
          {"name":"tilt","min":0,"max":1,"value":"high"},
          {"name":5,"value":true},
          {"name":"pan"},
          "zoom",
          {"name":"exposure_time","min":1,"max":2,"step":-1,"value":1}]})");
    ASSERT_TRUE(decoded);
    const CameraControls expected {
        range("zoom", 1, 10, 0.1, 2),
        torch(true),
        range("focus", 0, 1, 0.01, 0.3, true),
        // A value outside its own range is brought inside it.
        range("exposure", -2, 2, 0, 2),
        // An unknown name is kept here (the rules decide what counts); a
        // negative step moves freely.
        range("exposure_time", 1, 2, 0, 1),
    };
    // The exposure entry names no step and gets 0, the same as the negative step; its value 9
    // comes down to the max of 2.
    EXPECT_EQ(std::get<CameraControlsMessage>(*decoded).controls, expected);

    // Not a list: no message at all.
    EXPECT_FALSE(SignalingMessageCodec::decode(R"({"type":"camera_controls","controls":{}})"));
}

// A value of the wrong type does not lose the request: it still decodes, with wrongType set, so
// the receiver can tell which control was meant. Without a usable name there is nothing to refer
// to, and decoding fails.
TEST(CameraControlCodecTest, ARequestSaysWhatItAsksAndMarksWhatNoControlTakes)
{
    // An empty expected request means that decode() must return nothing for the frame.
    struct Case {
        const char *frame;
        std::optional<CameraControlRequest> expected;
    };
    CameraControlRequest zoom = request("zoom");
    zoom.number = 2.5;
    CameraControlRequest torchOn = request("torch");
    torchOn.on = true;
    CameraControlRequest focusAuto = request("focus");
    // The frame for this one also has a null value, which counts as not given: number stays unset
    // and wrongType stays false.
    focusAuto.automatic = true;
    CameraControlRequest textValue = request("zoom");
    textValue.wrongType = true;
    CameraControlRequest textAuto = request("focus");
    // The good half of the request is kept next to the mark: 0.5 is read although "yes" is no
    // boolean.
    textAuto.number = 0.5;
    textAuto.wrongType = true;
    const std::vector<Case> cases {
        { R"({"type":"set_camera_control","name":"zoom","value":2.5})", zoom },
        { R"({"type":"set_camera_control","name":"torch","value":true})", torchOn },
        { R"({"type":"set_camera_control","name":"focus","auto":true,"value":null})", focusAuto },
        { R"({"type":"set_camera_control","name":"zoom","value":"2"})", textValue },
        { R"({"type":"set_camera_control","name":"focus","value":0.5,"auto":"yes"})", textAuto },
        { R"({"type":"set_camera_control","value":2})", std::nullopt },
        { R"({"type":"set_camera_control","name":""})", std::nullopt },
    };
    for (const Case &c : cases) {
        const std::optional<SignalingMessage> decoded = SignalingMessageCodec::decode(c.frame);
        if (!c.expected) {
            EXPECT_FALSE(decoded) << c.frame;
            continue;
        }
        ASSERT_TRUE(decoded) << c.frame;
        // std::get throws if the frame was decoded as another kind of message, which fails the
        // test as well.
        EXPECT_EQ(std::get<SetCameraControlMessage>(*decoded).request, *c.expected) << c.frame;
    }
}

TEST(CameraControlCodecTest, EachMessageGoesOutAsThePeerReadsIt)
{
    CameraControlRequest zoom = request("zoom");
    zoom.number = 2;
    CameraControlRequest focusAuto = request("focus");
    focusAuto.automatic = true;
    // The range makes the value go out as the number 1.0 where a switch would send a boolean. The
    // limits themselves are zeros here because an answer carries only the value, the automatic
    // flag and the refusal.
    CameraControlAnswer refused { range("zoom", 0, 0, 0, 1, false), QStringLiteral("Busy.") };
    const std::vector<std::pair<SignalingMessage, std::string>> cases {
        { CameraControlsMessage { { range("zoom", 1, 4, 0.5, 1), torch(false) } },
            R"({"type":"camera_controls","controls":[{"name":"zoom","min":1.0,"max":4.0,"step":0.5,"value":1.0},)"
            R"({"name":"torch","value":false}]})" },
        { SetCameraControlMessage { zoom }, R"({"type":"set_camera_control","name":"zoom","value":2.0})" },
        { SetCameraControlMessage { focusAuto }, R"({"type":"set_camera_control","name":"focus","auto":true})" },
        { CameraControlMessage { CameraControlAnswer { torch(true), std::nullopt } },
            R"({"type":"camera_control","name":"torch","value":true})" },
        { CameraControlMessage { refused },
            R"({"type":"camera_control","name":"zoom","value":1.0,"auto":false,"refused":"Busy."})" },
        // A refusal about a control the camera lacks names no value.
        { CameraControlMessage { CameraControlAnswer { torch(false), QStringLiteral("No torch."), false } },
            R"({"type":"camera_control","name":"torch","value":null,"refused":"No torch."})" },
    };
    for (const auto &[message, frame] : cases) {
        // An exact comparison of text: a whole number is written as 2.0, and a field that is not
        // set is left out of the frame.
        EXPECT_EQ(SignalingMessageCodec::encode(message), frame);
        // What goes out comes back as it was, so both ends agree.
        const std::optional<SignalingMessage> back = SignalingMessageCodec::decode(frame);
        ASSERT_TRUE(back) << frame;
        EXPECT_EQ(SignalingMessageCodec::encode(*back), frame);
    }
}

// A point travels as x and y in place of a value, each a fraction of the picture.
TEST(CameraControlCodecTest, APointIsListedAskedForAndAnsweredWithItsXAndY)
{
    // The point comes without x and y, one entry has a kind that is not known, and the zoom names
    // no kind and is read as a range.
    const std::optional<SignalingMessage> listed = SignalingMessageCodec::decode(R"({"type":"camera_controls",
        "controls":[{"name":"point","kind":"point"},{"name":"shape","kind":"polygon"},
        {"name":"zoom","min":1,"max":4,"value":2}]})");
    ASSERT_TRUE(listed);
    const CameraControls &controls = std::get<CameraControlsMessage>(*listed).controls;
    // A kind this side does not know is dropped; the point starts centred.
    ASSERT_EQ(controls.size(), 2u);
    EXPECT_TRUE(controls[0].isPoint());
    EXPECT_EQ(controls[0].point, (CameraPoint { 0.5, 0.5 }));
    // A point has no range either, so a missing range alone must not make a control a switch.
    EXPECT_FALSE(controls[0].isSwitch());

    const std::optional<SignalingMessage> asked
        = SignalingMessageCodec::decode(R"({"type":"set_camera_control","name":"point","x":0.3,"y":0.7})");
    ASSERT_TRUE(asked);
    EXPECT_EQ(std::get<SetCameraControlMessage>(*asked).request.point, (CameraPoint { 0.3, 0.7 }));
    // Half a point and a coordinate that is text are treated like any other wrong type: the
    // message decodes, but the request is marked.
    for (const char *broken : { R"({"type":"set_camera_control","name":"point","x":0.3})",
             R"({"type":"set_camera_control","name":"point","x":"left","y":0.7})" }) {
        const std::optional<SignalingMessage> decoded = SignalingMessageCodec::decode(broken);
        ASSERT_TRUE(decoded) << broken;
        EXPECT_TRUE(std::get<SetCameraControlMessage>(*decoded).request.wrongType) << broken;
    }

    // The 0 is the plain value every control holds; for a point it is not written to any of the
    // frames below.
    CameraControl point { QStringLiteral("point"), std::nullopt, 0, std::nullopt, CameraPoint { 0.25, 0.75 } };
    // This variable hides the request() helper from its own initialiser onwards, so the name is
    // set through named().
    CameraControlRequest request = CameraControlRequest::named(QStringLiteral("point"));
    request.point = CameraPoint { 0.25, 0.75 };
    // Only the list entry states the kind; a request and an answer are recognised as a point
    // without it.
    const std::vector<std::pair<SignalingMessage, std::string>> cases {
        { CameraControlsMessage { { point } },
            R"({"type":"camera_controls","controls":[{"name":"point","kind":"point",)"
            R"("x":0.25,"y":0.75}]})" },
        { SetCameraControlMessage { request }, R"({"type":"set_camera_control","name":"point","x":0.25,"y":0.75})" },
        { CameraControlMessage { CameraControlAnswer { point, std::nullopt } },
            R"({"type":"camera_control","name":"point","x":0.25,"y":0.75})" },
    };
    for (const auto &[message, frame] : cases) {
        EXPECT_EQ(SignalingMessageCodec::encode(message), frame);
        const std::optional<SignalingMessage> back = SignalingMessageCodec::decode(frame);
        ASSERT_TRUE(back) << frame;
        EXPECT_EQ(SignalingMessageCodec::encode(*back), frame);
    }
}

} // namespace
