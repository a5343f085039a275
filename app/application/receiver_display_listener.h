// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// What a ReceiverDisplay asks of and reports to the session that owns it.
class ReceiverDisplayListener {
public:
    // The picture's presentation changed.
    virtual void onDisplayChanged() = 0;
    // The phone whose own display settings are read and written; empty for
    // the settings every phone starts from.
    virtual QString displayDeviceSerial() const = 0;

protected:
    ~ReceiverDisplayListener() = default;
};
