// SPDX-License-Identifier: MIT
#include "data/platform/linux/v4l2_camera_controls.h"

#include "domain/errors/engine_error.h"

#include <linux/videodev2.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// A control with a value, and with an automatic mode where the device has one.
struct ValueMapping {
    const char *name;
    std::uint32_t value;
    std::uint32_t automatic; // 0: none
};

constexpr ValueMapping kValueMappings[] = {
    { "zoom", V4L2_CID_ZOOM_ABSOLUTE, 0 },
    { "focus", V4L2_CID_FOCUS_ABSOLUTE, V4L2_CID_FOCUS_AUTO },
    { "exposure", V4L2_CID_EXPOSURE_ABSOLUTE, V4L2_CID_EXPOSURE_AUTO },
    { "white_balance", V4L2_CID_WHITE_BALANCE_TEMPERATURE, V4L2_CID_AUTO_WHITE_BALANCE },
};

constexpr std::uint32_t kUnusable = V4L2_CTRL_FLAG_DISABLED | V4L2_CTRL_FLAG_READ_ONLY | V4L2_CTRL_FLAG_GRABBED;

bool usable(const V4l2ControlInfo &info)
{
    return (info.flags & kUnusable) == 0;
}

bool inMenu(const V4l2ControlInfo &info, std::int64_t item)
{
    return std::find(info.menuItems.begin(), info.menuItems.end(), item) != info.menuItems.end();
}

bool exposureAutomatic(std::int32_t mode)
{
    return mode == V4L2_EXPOSURE_AUTO || mode == V4L2_EXPOSURE_APERTURE_PRIORITY;
}

// How an automatic mode is switched on this device.
struct AutoSwitch {
    std::uint32_t id = 0;
    std::int32_t on = 1;
    std::int32_t off = 0;
    bool isOn = false;
};

// The automatic mode, when the device lists one that can be switched both
// ways: a boolean, or the exposure's menu with MANUAL and an automatic item
// (AUTO preferred, else APERTURE_PRIORITY; SHUTTER_PRIORITY fixes the
// exposure time by hand, so it counts as manual).
std::optional<AutoSwitch> autoSwitch(V4l2ControlDevice &device, std::uint32_t id)
{
    if (id == 0)
        return std::nullopt;
    const std::optional<V4l2ControlInfo> info = device.query(id);
    if (!info || !usable(*info))
        return std::nullopt;
    const std::optional<std::int32_t> current = device.get(id);
    if (!current)
        return std::nullopt;
    AutoSwitch mode;
    mode.id = id;
    if (info->type == V4L2_CTRL_TYPE_BOOLEAN) {
        mode.isOn = *current != 0;
        return mode;
    }
    if (info->type != V4L2_CTRL_TYPE_MENU || !inMenu(*info, V4L2_EXPOSURE_MANUAL))
        return std::nullopt;
    if (inMenu(*info, V4L2_EXPOSURE_AUTO))
        mode.on = V4L2_EXPOSURE_AUTO;
    else if (inMenu(*info, V4L2_EXPOSURE_APERTURE_PRIORITY))
        mode.on = V4L2_EXPOSURE_APERTURE_PRIORITY;
    else
        return std::nullopt;
    mode.off = V4L2_EXPOSURE_MANUAL;
    mode.isOn = exposureAutomatic(*current);
    return mode;
}

std::optional<CameraControl> valueControl(V4l2ControlDevice &device, const ValueMapping &mapping)
{
    const std::optional<V4l2ControlInfo> info = device.query(mapping.value);
    if (!info || !usable(*info) || info->type != V4L2_CTRL_TYPE_INTEGER || info->min >= info->max)
        return std::nullopt;
    const std::optional<AutoSwitch> automatic = autoSwitch(device, mapping.automatic);
    // Inactive for any other reason than its automatic mode: nothing to set now.
    if ((info->flags & V4L2_CTRL_FLAG_INACTIVE) && !(automatic && automatic->isOn))
        return std::nullopt;
    const std::optional<std::int32_t> value = device.get(mapping.value);
    if (!value)
        return std::nullopt;
    CameraControl control;
    control.name = QString::fromLatin1(mapping.name);
    control.range = CameraControlRange { static_cast<double>(info->min), static_cast<double>(info->max),
        static_cast<double>(std::max<std::uint64_t>(info->step, 1)) };
    control.value = std::clamp(static_cast<double>(*value), control.range->min, control.range->max);
    if (automatic)
        control.automatic = automatic->isOn;
    return control;
}

// The torch: the flash LED's mode, when its menu has TORCH. The torch's
// intensity (V4L2_CID_FLASH_TORCH_INTENSITY) stays as the device has it.
std::optional<CameraControl> torchControl(V4l2ControlDevice &device)
{
    const std::optional<V4l2ControlInfo> info = device.query(V4L2_CID_FLASH_LED_MODE);
    if (!info || !usable(*info) || (info->flags & V4L2_CTRL_FLAG_INACTIVE) || info->type != V4L2_CTRL_TYPE_MENU
        || !inMenu(*info, V4L2_FLASH_LED_MODE_TORCH) || !inMenu(*info, V4L2_FLASH_LED_MODE_NONE))
        return std::nullopt;
    const std::optional<std::int32_t> mode = device.get(V4L2_CID_FLASH_LED_MODE);
    if (!mode)
        return std::nullopt;
    return CameraControl { QStringLiteral("torch"), std::nullopt, *mode == V4L2_FLASH_LED_MODE_TORCH ? 1.0 : 0.0,
        std::nullopt };
}

std::int32_t deviceValue(double value, const CameraControlRange &range)
{
    const double fitted = std::clamp(std::round(value), range.min, range.max);
    return static_cast<std::int32_t>(
        std::clamp<double>(fitted, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

const ValueMapping *valueMapping(const QString &name)
{
    for (const ValueMapping &mapping : kValueMappings) {
        if (name == QLatin1String(mapping.name))
            return &mapping;
    }
    return nullptr;
}

} // namespace

V4l2CameraControls::V4l2CameraControls(std::unique_ptr<V4l2ControlDevice> device) : m_device(std::move(device))
{
}

CameraControls V4l2CameraControls::controls() const
{
    // In the order screens list them: the zoom, the torch, then the rest.
    CameraControls listed;
    for (const ValueMapping &mapping : kValueMappings) {
        if (std::optional<CameraControl> control = valueControl(*m_device, mapping))
            listed.push_back(std::move(*control));
        if (mapping.value == V4L2_CID_ZOOM_ABSOLUTE) {
            if (std::optional<CameraControl> torch = torchControl(*m_device))
                listed.push_back(std::move(*torch));
        }
    }
    return listed;
}

CameraControl V4l2CameraControls::apply(const CameraControl &target)
{
    const auto current = [&]() -> std::optional<CameraControl> {
        for (CameraControl &control : controls()) {
            if (control.name == target.name)
                return std::move(control);
        }
        return std::nullopt;
    };
    const std::optional<CameraControl> before = current();
    if (!before)
        throw EngineError(QStringLiteral("The camera no longer offers its %1 control.").arg(target.name));

    if (target.name == QLatin1String("torch")) {
        m_device->set(
            V4L2_CID_FLASH_LED_MODE, target.value != 0 ? V4L2_FLASH_LED_MODE_TORCH : V4L2_FLASH_LED_MODE_NONE);
    } else if (const ValueMapping *mapping = valueMapping(target.name)) {
        const std::optional<AutoSwitch> automatic = autoSwitch(*m_device, mapping->automatic);
        if (target.automatic.value_or(false)) {
            if (!automatic)
                throw EngineError(QStringLiteral("The camera's %1 has no automatic mode.").arg(target.name));
            m_device->set(automatic->id, automatic->on);
        } else {
            // Manual: the automatic mode goes off first, or the driver keeps
            // the value inactive and ignores (or refuses) it.
            const bool wasAutomatic = automatic && automatic->isOn;
            if (wasAutomatic)
                m_device->set(automatic->id, automatic->off);
            try {
                m_device->set(mapping->value, deviceValue(target.value, *before->range));
            } catch (...) {
                // The control keeps what it had, automatic mode included.
                if (wasAutomatic) {
                    try {
                        m_device->set(automatic->id, automatic->on);
                    } catch (...) {
                    }
                }
                throw;
            }
        }
    } else {
        throw EngineError(QStringLiteral("A V4L2 camera has no %1 control.").arg(target.name));
    }
    if (std::optional<CameraControl> after = current())
        return *after;
    throw EngineError(QStringLiteral("The camera no longer offers its %1 control.").arg(target.name));
}
