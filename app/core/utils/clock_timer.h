// SPDX-License-Identifier: MIT
#pragma once

// A running timer of a `Clock`: it fires until this handle is destroyed.
class ClockTimer {
public:
    virtual ~ClockTimer() = default;
};
