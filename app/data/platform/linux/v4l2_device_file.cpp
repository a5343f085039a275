// SPDX-License-Identifier: MIT
#include "data/platform/linux/v4l2_device_file.h"

#include "domain/errors/engine_error.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// An ioctl retried while a signal interrupts it.
int control(int fd, unsigned long request, void *argument)
{
    int result = 0;
    do {
        result = ::ioctl(fd, request, argument);
    } while (result == -1 && errno == EINTR);
    return result;
}

} // namespace

// The returned object owns the descriptor and closes it when destroyed. Copying is disabled, so it
// is closed only once.
std::unique_ptr<V4l2DeviceFile> V4l2DeviceFile::open(const QString &path)
{
    // Non-blocking: a control call never waits on the stream's buffers.
    const int fd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    return std::unique_ptr<V4l2DeviceFile>(new V4l2DeviceFile(fd, path));
}

V4l2DeviceFile::V4l2DeviceFile(int fd, QString path) : m_fd(fd), m_path(std::move(path))
{
}

V4l2DeviceFile::~V4l2DeviceFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

std::optional<V4l2ControlInfo> V4l2DeviceFile::query(std::uint32_t id)
{
    // Zeroed because V4L2 wants the reserved fields of its structures to be zero.
    v4l2_query_ext_ctrl query {};
    query.id = id;
    // A failed call and an answer about a different control both count as not listed.
    if (control(m_fd, VIDIOC_QUERY_EXT_CTRL, &query) != 0 || query.id != id)
        return std::nullopt;
    V4l2ControlInfo info;
    info.id = query.id;
    info.type = query.type;
    info.min = query.minimum;
    info.max = query.maximum;
    info.step = query.step;
    info.flags = query.flags;
    if (query.type == V4L2_CTRL_TYPE_MENU || query.type == V4L2_CTRL_TYPE_INTEGER_MENU) {
        // A menu lists at most a few dozen items; a driver claiming more is not believed.
        const std::int64_t last = std::min<std::int64_t>(query.maximum, query.minimum + 63);
        // Menus may have gaps. An index the driver rejects is skipped, so with a range of 0 to 3
        // and 1 rejected, the items are 0, 2 and 3.
        for (std::int64_t index = query.minimum; index <= last; ++index) {
            v4l2_querymenu item {};
            item.id = id;
            item.index = static_cast<std::uint32_t>(index);
            if (control(m_fd, VIDIOC_QUERYMENU, &item) == 0)
                info.menuItems.push_back(index);
        }
    }
    return info;
}

std::optional<std::int32_t> V4l2DeviceFile::get(std::uint32_t id)
{
    v4l2_control value {};
    value.id = id;
    // Any failure gives none, so callers cannot tell an unreadable control from a device that is
    // gone.
    if (control(m_fd, VIDIOC_G_CTRL, &value) != 0)
        return std::nullopt;
    return value.value;
}

void V4l2DeviceFile::set(std::uint32_t id, std::int32_t value)
{
    v4l2_control written {};
    written.id = id;
    written.value = value;
    // The driver may adjust a value it accepts. The adjusted value is not reported from here;
    // V4l2CameraControls::apply reads the control again to learn it.
    if (control(m_fd, VIDIOC_S_CTRL, &written) != 0) {
        // Saved first, since building the message may overwrite errno.
        const int error = errno;
        throw EngineError(QStringLiteral("The camera %1 refused the change: %2.")
                              .arg(m_path, QString::fromLocal8Bit(std::strerror(error))));
    }
}
