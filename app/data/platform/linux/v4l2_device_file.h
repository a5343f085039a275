// SPDX-License-Identifier: MIT
#pragma once

#include "data/platform/linux/v4l2_control_device.h"

#include <QString>

#include <memory>

// A V4L2 camera's node opened a second time beside the pipeline that streams
// from it, only for its controls (the driver lets several opens change
// controls while one streams). A device that goes away answers nothing and
// refuses every write; it never ends the process.
class V4l2DeviceFile : public V4l2ControlDevice {
public:
    // None when the node cannot be opened.
    static std::unique_ptr<V4l2DeviceFile> open(const QString &path);
    ~V4l2DeviceFile() override;

    V4l2DeviceFile(const V4l2DeviceFile &) = delete;
    V4l2DeviceFile &operator=(const V4l2DeviceFile &) = delete;

    std::optional<V4l2ControlInfo> query(std::uint32_t id) override;
    std::optional<std::int32_t> get(std::uint32_t id) override;
    void set(std::uint32_t id, std::int32_t value) override;

private:
    V4l2DeviceFile(int fd, QString path);

    int m_fd = -1;
    QString m_path;
};
