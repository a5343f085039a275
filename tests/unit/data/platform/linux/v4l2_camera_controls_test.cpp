// SPDX-License-Identifier: MIT
// A V4L2 camera's controls mapped to ours, against a device made of a table:
// what is listed, what is left out, what a change writes, and a device that
// refuses or goes away.
#include "data/platform/device_camera_controls.h"
#include "data/platform/linux/v4l2_camera_controls.h"
#include "domain/errors/engine_error.h"

#include <gst/gst.h>
#include <gtest/gtest.h>
#include <linux/videodev2.h>

#include <map>
#include <memory>
#include <utility>

namespace {

// A device as a table of controls with their values; writes are recorded.
class TableDevice : public V4l2ControlDevice {
public:
    struct Entry {
        V4l2ControlInfo info;
        std::int32_t value = 0;
    };

    std::map<std::uint32_t, Entry> entries;
    std::vector<std::pair<std::uint32_t, std::int32_t>> writes;
    std::map<std::uint32_t, int> refusals; // id → how many writes it still refuses
    bool gone = false;
    // Models a driver: the value is inactive while its automatic mode is on.
    std::map<std::uint32_t, std::uint32_t> autoOf; // value id → auto id

    Entry &add(std::uint32_t id, std::uint32_t type, std::int64_t min, std::int64_t max, std::uint64_t step,
        std::int32_t value, std::uint32_t flags = 0, std::vector<std::int64_t> menu = {})
    {
        Entry &entry = entries[id];
        entry.info = V4l2ControlInfo { id, type, min, max, step, flags, std::move(menu) };
        entry.value = value;
        return entry;
    }

    std::optional<V4l2ControlInfo> query(std::uint32_t id) override
    {
        const auto found = entries.find(id);
        if (gone || found == entries.end())
            return std::nullopt;
        V4l2ControlInfo info = found->second.info;
        if (const auto automatic = autoOf.find(id); automatic != autoOf.end()) {
            if (isAuto(automatic->second))
                info.flags |= V4L2_CTRL_FLAG_INACTIVE;
            else
                info.flags &= ~std::uint32_t(V4L2_CTRL_FLAG_INACTIVE);
        }
        return info;
    }
    std::optional<std::int32_t> get(std::uint32_t id) override
    {
        const auto found = entries.find(id);
        if (gone || found == entries.end())
            return std::nullopt;
        return found->second.value;
    }
    void set(std::uint32_t id, std::int32_t value) override
    {
        if (gone)
            throw EngineError(QStringLiteral("No such device."));
        if (int &left = refusals[id]; left > 0) {
            --left;
            throw EngineError(QStringLiteral("Input/output error."));
        }
        writes.emplace_back(id, value);
        entries.at(id).value = value;
    }

private:
    bool isAuto(std::uint32_t id) const
    {
        const Entry &entry = entries.at(id);
        if (id == V4L2_CID_EXPOSURE_AUTO)
            return entry.value == V4L2_EXPOSURE_AUTO || entry.value == V4L2_EXPOSURE_APERTURE_PRIORITY;
        return entry.value != 0;
    }
};

// A typical UVC webcam: zoom, focus with autofocus on, exposure with
// MANUAL / APERTURE_PRIORITY (aperture priority on), white balance with auto off.
std::unique_ptr<TableDevice> webcam()
{
    auto device = std::make_unique<TableDevice>();
    device->add(V4L2_CID_ZOOM_ABSOLUTE, V4L2_CTRL_TYPE_INTEGER, 100, 500, 1, 100);
    device->add(V4L2_CID_FOCUS_AUTO, V4L2_CTRL_TYPE_BOOLEAN, 0, 1, 1, 1);
    device->add(V4L2_CID_FOCUS_ABSOLUTE, V4L2_CTRL_TYPE_INTEGER, 0, 250, 5, 30);
    device->add(V4L2_CID_EXPOSURE_AUTO, V4L2_CTRL_TYPE_MENU, 0, 3, 1, V4L2_EXPOSURE_APERTURE_PRIORITY, 0,
        { V4L2_EXPOSURE_MANUAL, V4L2_EXPOSURE_APERTURE_PRIORITY });
    device->add(V4L2_CID_EXPOSURE_ABSOLUTE, V4L2_CTRL_TYPE_INTEGER, 3, 2047, 1, 250);
    device->add(V4L2_CID_AUTO_WHITE_BALANCE, V4L2_CTRL_TYPE_BOOLEAN, 0, 1, 1, 0);
    device->add(V4L2_CID_WHITE_BALANCE_TEMPERATURE, V4L2_CTRL_TYPE_INTEGER, 2800, 6500, 10, 4600);
    device->autoOf
        = { { V4L2_CID_FOCUS_ABSOLUTE, V4L2_CID_FOCUS_AUTO }, { V4L2_CID_EXPOSURE_ABSOLUTE, V4L2_CID_EXPOSURE_AUTO },
              { V4L2_CID_WHITE_BALANCE_TEMPERATURE, V4L2_CID_AUTO_WHITE_BALANCE } };
    return device;
}

CameraControl range(
    const char *name, double min, double max, double step, double value, std::optional<bool> automatic = std::nullopt)
{
    return CameraControl { QString::fromLatin1(name), CameraControlRange { min, max, step }, value, automatic };
}

struct Fixture {
    explicit Fixture(std::unique_ptr<TableDevice> made) : device(made.get()), set(std::move(made)) { }
    TableDevice *device;
    V4l2CameraControls set;
};

TEST(V4l2CameraControlsTest, AWebcamListsItsControlsInItsOwnRangesAndUnits)
{
    Fixture fixture(webcam());
    const CameraControls expected {
        range("zoom", 100, 500, 1, 100),
        range("focus", 0, 250, 5, 30, true),
        range("exposure", 3, 2047, 1, 250, true),
        range("white_balance", 2800, 6500, 10, 4600, false),
    };
    EXPECT_EQ(fixture.set.controls(), expected);
}

struct LeftOutCase {
    const char *why;
    std::uint32_t id;
    std::uint32_t flags;
    const char *missing;
};

class V4l2LeftOutTest : public testing::TestWithParam<LeftOutCase> { };

TEST_P(V4l2LeftOutTest, AControlTheDeviceWillNotTakeIsNotListed)
{
    auto device = webcam();
    device->entries.at(GetParam().id).info.flags |= GetParam().flags;
    Fixture fixture(std::move(device));
    const CameraControls listed = fixture.set.controls();
    for (const CameraControl &control : listed)
        EXPECT_NE(control.name, QString::fromLatin1(GetParam().missing)) << GetParam().why;
    EXPECT_EQ(listed.size(), 3u) << GetParam().why;
}

INSTANTIATE_TEST_SUITE_P(Flags, V4l2LeftOutTest,
    testing::Values(LeftOutCase { "Disabled", V4L2_CID_ZOOM_ABSOLUTE, V4L2_CTRL_FLAG_DISABLED, "zoom" },
        LeftOutCase { "ReadOnly", V4L2_CID_ZOOM_ABSOLUTE, V4L2_CTRL_FLAG_READ_ONLY, "zoom" },
        LeftOutCase { "Grabbed", V4L2_CID_WHITE_BALANCE_TEMPERATURE, V4L2_CTRL_FLAG_GRABBED, "white_balance" },
        LeftOutCase { "InactiveWithoutAutoOn", V4L2_CID_ZOOM_ABSOLUTE, V4L2_CTRL_FLAG_INACTIVE, "zoom" }),
    [](const testing::TestParamInfo<LeftOutCase> &info) { return std::string(info.param.why); });

TEST(V4l2CameraControlsTest, AnAutomaticModeTheDeviceCannotSwitchLeavesTheValueWithoutAuto)
{
    auto device = webcam();
    // Read-only autofocus: the focus is listed without an automatic mode
    // once the driver lets its value be set.
    device->entries.at(V4L2_CID_FOCUS_AUTO).info.flags |= V4L2_CTRL_FLAG_READ_ONLY;
    device->entries.at(V4L2_CID_FOCUS_AUTO).value = 0;
    // An exposure menu without MANUAL cannot be left: its value never applies.
    device->entries.at(V4L2_CID_EXPOSURE_AUTO).info.menuItems = { V4L2_EXPOSURE_APERTURE_PRIORITY };
    Fixture fixture(std::move(device));
    const CameraControls listed = fixture.set.controls();
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(listed[1], range("focus", 0, 250, 5, 30));
    EXPECT_EQ(listed[2].name, QStringLiteral("white_balance"));
}

TEST(V4l2CameraControlsTest, AControlWithOnlyAnAutomaticModeOrNoRangeIsLeftOut)
{
    auto device = webcam();
    device->entries.erase(V4L2_CID_FOCUS_ABSOLUTE);
    device->entries.at(V4L2_CID_ZOOM_ABSOLUTE).info.max = 100;
    Fixture fixture(std::move(device));
    const CameraControls listed = fixture.set.controls();
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].name, QStringLiteral("exposure"));
    EXPECT_EQ(listed[1].name, QStringLiteral("white_balance"));
}

TEST(V4l2CameraControlsTest, AValueTurnsTheAutomaticModeOffFirstAndIsWrittenInTheDevicesUnits)
{
    Fixture fixture(webcam());
    const CameraControl applied = fixture.set.apply(range("exposure", 3, 2047, 1, 156.4, false));
    EXPECT_EQ(applied, range("exposure", 3, 2047, 1, 156, false));
    const std::vector<std::pair<std::uint32_t, std::int32_t>> expected {
        { V4L2_CID_EXPOSURE_AUTO, V4L2_EXPOSURE_MANUAL }, { V4L2_CID_EXPOSURE_ABSOLUTE, 156 }
    };
    EXPECT_EQ(fixture.device->writes, expected);
}

TEST(V4l2CameraControlsTest, TheAutomaticModeIsSwitchedOnByItsOwnControl)
{
    Fixture fixture(webcam());
    EXPECT_EQ(fixture.set.apply(range("white_balance", 2800, 6500, 10, 4600, true)),
        range("white_balance", 2800, 6500, 10, 4600, true));
    auto device = webcam();
    device->entries.at(V4L2_CID_EXPOSURE_AUTO).value = V4L2_EXPOSURE_MANUAL;
    device->entries.at(V4L2_CID_EXPOSURE_AUTO).info.menuItems
        = { V4L2_EXPOSURE_AUTO, V4L2_EXPOSURE_MANUAL, V4L2_EXPOSURE_APERTURE_PRIORITY };
    Fixture exposure(std::move(device));
    exposure.set.apply(range("exposure", 3, 2047, 1, 250, true));
    const std::vector<std::pair<std::uint32_t, std::int32_t>> expected { { V4L2_CID_EXPOSURE_AUTO,
        V4L2_EXPOSURE_AUTO } };
    EXPECT_EQ(exposure.device->writes, expected);
    EXPECT_EQ(fixture.device->writes.front(), std::make_pair(std::uint32_t(V4L2_CID_AUTO_WHITE_BALANCE), 1));
}

TEST(V4l2CameraControlsTest, TheZoomIsWrittenAsIs)
{
    Fixture fixture(webcam());
    EXPECT_EQ(fixture.set.apply(range("zoom", 100, 500, 1, 320)), range("zoom", 100, 500, 1, 320));
    ASSERT_EQ(fixture.device->writes.size(), 1u);
    EXPECT_EQ(fixture.device->writes[0], std::make_pair(std::uint32_t(V4L2_CID_ZOOM_ABSOLUTE), 320));
}

TEST(V4l2CameraControlsTest, ARefusedValueThrowsAndTheControlKeepsWhatItHad)
{
    auto device = webcam();
    device->refusals[V4L2_CID_FOCUS_ABSOLUTE] = 1;
    Fixture fixture(std::move(device));
    EXPECT_THROW(fixture.set.apply(range("focus", 0, 250, 5, 100, false)), EngineError);
    // The autofocus it had to leave for the value is back on.
    EXPECT_EQ(fixture.set.controls()[1], range("focus", 0, 250, 5, 30, true));
}

TEST(V4l2CameraControlsTest, ATorchIsTheFlashLedsTorchMode)
{
    auto device = webcam();
    device->add(V4L2_CID_FLASH_LED_MODE, V4L2_CTRL_TYPE_MENU, 0, 2, 1, V4L2_FLASH_LED_MODE_NONE, 0,
        { V4L2_FLASH_LED_MODE_NONE, V4L2_FLASH_LED_MODE_FLASH, V4L2_FLASH_LED_MODE_TORCH });
    Fixture fixture(std::move(device));
    const CameraControl off { QStringLiteral("torch"), std::nullopt, 0, std::nullopt };
    ASSERT_EQ(fixture.set.controls().size(), 5u);
    EXPECT_EQ(fixture.set.controls()[1], off);
    CameraControl on = off;
    on.value = 1;
    EXPECT_EQ(fixture.set.apply(on), on);
    EXPECT_EQ(fixture.device->writes.back(), std::make_pair(std::uint32_t(V4L2_CID_FLASH_LED_MODE), 2));
}

TEST(V4l2CameraControlsTest, ADeviceGoneMidStreamListsNothingAndRefusesEveryChange)
{
    Fixture fixture(webcam());
    fixture.device->gone = true;
    EXPECT_TRUE(fixture.set.controls().empty());
    EXPECT_THROW(fixture.set.apply(range("zoom", 100, 500, 1, 200)), EngineError);
    EXPECT_TRUE(fixture.device->writes.empty());
}

TEST(V4l2CameraControlsTest, ADeviceThatFailsBetweenTheModeAndTheValueKeepsItsMode)
{
    auto device = webcam();
    device->refusals[V4L2_CID_EXPOSURE_ABSOLUTE] = 1;
    Fixture fixture(std::move(device));
    EXPECT_THROW(fixture.set.apply(range("exposure", 3, 2047, 1, 500, false)), EngineError);
    EXPECT_EQ(fixture.device->entries.at(V4L2_CID_EXPOSURE_AUTO).value, V4L2_EXPOSURE_APERTURE_PRIORITY);
}

TEST(V4l2DevicePathTest, TheNodeComesFromTheProvidersProperties)
{
    const auto path = [](const char *key, const char *value) {
        GstStructure *properties = gst_structure_new("properties", key, G_TYPE_STRING, value, nullptr);
        const QString found = v4l2DevicePath(properties);
        gst_structure_free(properties);
        return found;
    };
    EXPECT_EQ(path("device.path", "/dev/video0"), QStringLiteral("/dev/video0"));
    EXPECT_EQ(path("api.v4l2.path", "/dev/video2"), QStringLiteral("/dev/video2"));
    EXPECT_EQ(path("object.path", "v4l2:/dev/video4"), QStringLiteral("/dev/video4"));
    EXPECT_EQ(path("object.path", "libcamera:/base/soc/i2c0mux/i2c@1/imx219@10"), QString());
    EXPECT_EQ(path("device.path", "/tmp/video0"), QString());
    EXPECT_EQ(v4l2DevicePath(nullptr), QString());
}

TEST(V4l2DevicePathTest, ACameraWithoutANodeHasNoControls)
{
    EXPECT_EQ(openDeviceCameraControls(CaptureDevice {}), nullptr);
}

} // namespace
