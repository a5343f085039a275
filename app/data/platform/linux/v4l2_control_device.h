// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

// One control as a V4L2 device lists it (VIDIOC_QUERY_EXT_CTRL), with the
// menu items it accepts (VIDIOC_QUERYMENU) when it is a menu.
struct V4l2ControlInfo {
    std::uint32_t id = 0;
    std::uint32_t type = 0; // V4L2_CTRL_TYPE_*
    std::int64_t min = 0;
    std::int64_t max = 0;
    std::uint64_t step = 0;
    std::uint32_t flags = 0; // V4L2_CTRL_FLAG_*
    std::vector<std::int64_t> menuItems; // the indices between min and max the driver names
};

// The seam between the control mapping and the ioctls: one control queried,
// read or written at a time. The live implementation is an open device node
// (V4l2DeviceFile); the unit test's is a table.
class V4l2ControlDevice {
public:
    virtual ~V4l2ControlDevice() = default;

    // None when the device does not list the control, or no longer answers.
    virtual std::optional<V4l2ControlInfo> query(std::uint32_t id) = 0;
    // None when it cannot be read (a device gone mid-stream among others).
    virtual std::optional<std::int32_t> get(std::uint32_t id) = 0;
    // Throws EngineError, saying why, when the device refuses the value.
    virtual void set(std::uint32_t id, std::int32_t value) = 0;
};
