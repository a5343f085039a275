// SPDX-License-Identifier: MIT
// A remote offer is any text a peer sends, and a camera takes offers from
// whoever made the QR code it scanned. The check refuses the text, or the
// real engine takes it and answers; neither may abort the process.
#include "data/services/webrtc/engine_description.h"
#include "data/services/webrtc/peer_connection.h"
#include "data/services/webrtc/remote_description_check.h"
#include "domain/errors/engine_error.h"
#include "support/wait_for_task.h"

#include <QCoreApplication>

#include <gst/gst.h>

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

bool writeFile(const char *path, const std::string &text)
{
    const int fd = ::open(path, O_WRONLY);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
    ::close(fd);
    return written;
}

// Offers name candidate addresses, and ".local" names the engine resolves:
// in a network namespace of its own (a loopback that is down, nothing else)
// no packet can leave this machine. Root makes one directly; anyone else
// through a user namespace in which they keep their own user and group.
bool isolateNetwork()
{
    if (::unshare(CLONE_NEWNET) == 0)
        return true;
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0)
        return false;
    return writeFile("/proc/self/setgroups", "deny")
        && writeFile("/proc/self/uid_map", std::to_string(uid) + ' ' + std::to_string(uid) + " 1")
        && writeFile("/proc/self/gid_map", std::to_string(gid) + ' ' + std::to_string(gid) + " 1");
}

bool g_engine = false;

// An engine that asserts on what it was given shows a hole in the check even
// where it carries on; abort() lets libFuzzer keep the input.
void abortOnCritical(const gchar *domain, GLogLevelFlags level, const gchar *message, gpointer)
{
    g_log_default_handler(domain, level, message, nullptr);
    if (level & (G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_ERROR))
        std::abort();
}

} // namespace

// What GLib and GStreamer allocate once and keep for the life of the
// process, as tests/support/lsan_suppressions.txt lists for the tests.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:_dl_init\nleak:gst_update_registry\n";
}

// GLib is built without frame pointers: only a full unwind reaches the frames
// the suppressions name.
extern "C" const char *__lsan_default_options()
{
    return "fast_unwind_on_malloc=0";
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    g_engine = isolateNetwork();
    if (!g_engine)
        std::fprintf(stderr, "remote_description_fuzzer: no private network namespace; fuzzing the check alone\n");
    static QCoreApplication app(*argc, *argv);
    gst_init(nullptr, nullptr);
    g_log_set_default_handler(abortOnCritical, nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const SessionDescription offer { QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size)),
        QStringLiteral("offer") };
    try {
        RemoteDescriptionCheck::checkOffer(EngineDescription::parse(offer));
    } catch (const EngineError &) {
        return 0; // refused: the engine never sees it
    }
    if (!g_engine)
        return 0;
    PeerConnection peer(WebRtcSettings {}, PeerConnection::Callbacks {});
    try {
        waitForTask(peer.setRemoteDescription(offer));
        waitForTask(peer.createAnswer());
    } catch (const EngineError &) {
        // The engine may refuse what it cannot use, as long as it says so.
    }
    peer.close();
    return 0;
}
