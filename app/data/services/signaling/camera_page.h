// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>

class HttpRequestHead;

// The camera page a phone's browser opens: a fixed table of the files
// compiled into the program, looked up by the request's exact path. No part
// of a request ever names a file, so there is nothing to list or to escape.
class CameraPage {
public:
    // The whole HTTP response to `head`: the page's files for GET and HEAD,
    // 404 for any other path, 405 for any other method. Every response ends
    // its connection.
    static QByteArray respond(const HttpRequestHead &head);
};
