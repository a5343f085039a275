// SPDX-License-Identifier: MIT
// `adb devices -l` is another program's output, and a phone names itself:
// whatever ADB prints, reading it must give devices with a serial and a model
// that carry no blank (the serial goes back to ADB as one argument), or the
// bridge's own refusal, and never anything else.
#include "data/services/usb/adb_device_list.h"
#include "domain/errors/usb_bridge_exception.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

bool usable(const QString &text)
{
    return !text.isEmpty() && std::none_of(text.begin(), text.end(), [](QChar c) {
        return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f';
    });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // The first NUL splits what went to standard output from what went to
    // standard error.
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const qsizetype split = text.indexOf(QChar(0));
    const QString output = split < 0 ? text : text.left(split);
    const QString errors = split < 0 ? QString() : text.mid(split + 1);
    try {
        for (const UsbDevicePtr &device : AdbDeviceList::parse(output, errors)) {
            if (!device || !usable(device->serial()) || !usable(device->model()))
                std::abort();
        }
    } catch (const UsbBridgeException &) {
    }
    return 0;
}
