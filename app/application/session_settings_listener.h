// SPDX-License-Identifier: MIT
#pragma once

// What SessionSettings reports to the session that owns it.
class SessionSettingsListener {
public:
    // A setting changed and was saved (or its save failed after the change).
    virtual void onSettingsChanged() = 0;

protected:
    ~SessionSettingsListener() = default;
};
