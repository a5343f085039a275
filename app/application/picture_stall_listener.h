// SPDX-License-Identifier: MIT
#pragma once

// Told when the received picture stalls or comes back.
class PictureStallListener {
public:
    virtual void onPictureStallChanged() = 0;

protected:
    ~PictureStallListener() = default;
};
