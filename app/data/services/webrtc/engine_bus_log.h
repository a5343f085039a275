// SPDX-License-Identifier: MIT
#pragma once

typedef struct _GstElement GstElement;

// The engine pipeline's bus: its errors and warnings go to the log, and
// every message is dropped as it is posted, since nobody pops this bus.
class EngineBusLog {
public:
    static void attach(GstElement *pipeline);
};
