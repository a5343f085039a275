// SPDX-License-Identifier: MIT
#pragma once

// COM for the thread that makes it, as a single-threaded apartment: the
// platform's dialogs, the camera enumeration and the shell calls that the
// window's plug-ins make all expect one on the main thread. Uninitialises on
// destruction only what it initialised.
class ComApartment {
public:
    ComApartment();
    ~ComApartment();
    ComApartment(const ComApartment &) = delete;
    ComApartment &operator=(const ComApartment &) = delete;

    // False when the thread was already in a multi-threaded apartment: COM
    // works there too, but calls that need the single-threaded one fail.
    bool isInitialised() const { return m_initialised; }
    long result() const { return m_result; }

private:
    long m_result;
    bool m_initialised;
};
