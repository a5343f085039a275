// SPDX-License-Identifier: MIT
#include "data/services/signaling/camera_page.h"

#include "data/services/signaling/http_request_head.h"
#include "data/services/signaling/http_response.h"

#include <QFile>

namespace {

// Answers a request in one pass: `respond` turns away methods other than GET and HEAD, compares
// the path with the rows of `pageFiles` and reads the matching Qt resource. Each answer, errors
// included, is built through `response`, so the same security headers go out with all of them.
// Nothing is kept between calls, and a file added to the page needs a row in the table before it
// can be fetched.
struct PageFile {
    // Compared whole and case-sensitively: "/" finds the index page, while "/index.html" has no
    // row and gets a 404.
    const char *path;
    const char *resource;
    // The headers include `nosniff`, so browsers hold to this type; a script or style sheet listed
    // with a wrong one would be blocked.
    const char *contentType;
};

constexpr PageFile pageFiles[] = {
    { "/", ":/camera-page/index.html", "text/html; charset=utf-8" },
    { "/camera.js", ":/camera-page/camera.js", "text/javascript; charset=utf-8" },
    { "/camera_controls.js", ":/camera-page/camera_controls.js", "text/javascript; charset=utf-8" },
    { "/phone_screen.js", ":/camera-page/phone_screen.js", "text/javascript; charset=utf-8" },
    { "/camera.css", ":/camera-page/camera.css", "text/css; charset=utf-8" },
    { "/signal_links.js", ":/camera-page/signal_links.js", "text/javascript; charset=utf-8" },
    { "/remembered_receiver.js", ":/camera-page/remembered_receiver.js", "text/javascript; charset=utf-8" },
    { "/remembered_camera.js", ":/camera-page/remembered_camera.js", "text/javascript; charset=utf-8" },
    { "/reconnect_loop.js", ":/camera-page/reconnect_loop.js", "text/javascript; charset=utf-8" },
    // What a phone needs to keep the page on its home screen as an app.
    { "/manifest.webmanifest", ":/camera-page/manifest.webmanifest", "application/manifest+json" },
    { "/icon.svg", ":/camera-page/icon.svg", "image/svg+xml" },
    { "/icon-192.png", ":/camera-page/icon-192.png", "image/png" },
    { "/icon-512.png", ":/camera-page/icon-512.png", "image/png" },
    { "/icon-maskable-512.png", ":/camera-page/icon-maskable-512.png", "image/png" },
    { "/apple-touch-icon.png", ":/camera-page/apple-touch-icon.png", "image/png" },
};

// The page runs only its own files and talks only to this receiver; it is
// never framed, cached or named in a referrer (its address holds the token
// in the fragment, which browsers leave out of referrers anyway).
constexpr auto securityHeaders = "Content-Security-Policy: default-src 'none'; script-src 'self'; "
                                 "style-src 'self'; img-src 'self' data:; media-src 'self' blob: mediastream:; "
                                 "connect-src 'self' wss:; manifest-src 'self'; base-uri 'none'; form-action 'none'; "
                                 "frame-ancestors 'none'\r\n"
                                 "Cache-Control: no-store\r\n"
                                 "X-Content-Type-Options: nosniff\r\n"
                                 "Referrer-Policy: no-referrer\r\n"
                                 "Cross-Origin-Opener-Policy: same-origin\r\n"
                                 "Permissions-Policy: camera=(self), microphone=(self)\r\n";

// `extraHeaders` is joined straight onto `securityHeaders`, whose lines all end in CRLF; each
// extra line must end the same way, as the `Allow` one does. For HEAD, `body` is still passed in
// full and `withBody` is false.
QByteArray response(QByteArrayView status, QByteArrayView contentType, const QByteArray &body, bool withBody,
    QByteArrayView extraHeaders = {})
{
    return HttpResponse::make(
        status, contentType, body, QByteArray(securityHeaders) + extraHeaders.toByteArray(), withBody);
}

} // namespace

QByteArray CameraPage::respond(const HttpRequestHead &head)
{
    const bool isGet = head.method() == "GET";
    const bool isHead = head.method() == "HEAD";
    if (!isGet && !isHead) {
        // The method is not HEAD here, so the text goes out with the answer. HTTP requires a 405
        // to name the accepted methods in `Allow`.
        return response("405 Method Not Allowed", "text/plain; charset=utf-8", "Method not allowed.\n", true,
            "Allow: GET, HEAD\r\n");
    }
    const QByteArray path = head.path();
    for (const PageFile &file : pageFiles) {
        if (path != file.path)
            continue;
        QFile resource(QString::fromLatin1(file.resource));
        // A row whose resource cannot be opened leaves the loop and gets the same 404 as an
        // unknown path.
        if (!resource.open(QIODevice::ReadOnly))
            break;
        return response("200 OK", file.contentType, resource.readAll(), isGet);
    }
    return response("404 Not Found", "text/plain; charset=utf-8", "Not found.\n", isGet);
}
