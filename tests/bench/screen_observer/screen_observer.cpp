// SPDX-License-Identifier: MIT
// Reads the test camera's capture stamp off an X screen about a thousand
// times a second, as a camera pointed at the monitor would, and reports when
// each new stamp first showed: what a viewer sees, whoever drew it.
//   kestrova_screen_observer [--seconds N] [--timeout N] [--source-widths 1280,1920] [--frames]
// DISPLAY names the screen. Prints {"event":"located",...} once the stamp is
// found, then measures for N seconds (or until SIGINT/SIGTERM) and prints
// one summary line; with --frames also a line per frame. Times are the
// wall clock in milliseconds, the clock the camera stamps with.
#include "screen_stamp.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include <sys/ipc.h>
#include <sys/shm.h>

namespace {

volatile std::sig_atomic_t stopRequested = 0;

void requestStop(int)
{
    stopRequested = 1;
}

std::int64_t wallMs()
{
    timespec ts {};
    clock_gettime(CLOCK_REALTIME, &ts);
    return std::int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1'000'000;
}

double monotonicMs()
{
    timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) * 1000 + double(ts.tv_nsec) / 1e6;
}

// One shared-memory image of a screen area, grabbed without copies through
// the socket; removed with the observer.
class ShmGrab {
public:
    ShmGrab(Display *display, int width, int height)
        : m_display(display)
    {
        const int screen = DefaultScreen(display);
        m_image = XShmCreateImage(display, DefaultVisual(display, screen), DefaultDepth(display, screen), ZPixmap,
            nullptr, &m_info, unsigned(width), unsigned(height));
        if (!m_image)
            return;
        m_info.shmid = shmget(IPC_PRIVATE, std::size_t(m_image->bytes_per_line) * std::size_t(height), IPC_CREAT | 0600);
        if (m_info.shmid < 0)
            return;
        m_info.shmaddr = m_image->data = static_cast<char *>(shmat(m_info.shmid, nullptr, 0));
        m_info.readOnly = False;
        // Marked for removal now: it goes when both ends detach, also on a crash.
        shmctl(m_info.shmid, IPC_RMID, nullptr);
        m_attached = m_info.shmaddr != reinterpret_cast<char *>(-1) && XShmAttach(display, &m_info);
        XSync(display, False);
    }

    ~ShmGrab()
    {
        if (m_attached)
            XShmDetach(m_display, &m_info);
        if (m_info.shmaddr && m_info.shmaddr != reinterpret_cast<char *>(-1))
            shmdt(m_info.shmaddr);
        if (m_image) {
            m_image->data = nullptr;
            XDestroyImage(m_image);
        }
    }

    ShmGrab(const ShmGrab &) = delete;
    ShmGrab &operator=(const ShmGrab &) = delete;

    bool ok() const { return m_attached && m_image->bits_per_pixel == 32; }

    bool grab(int x, int y)
    {
        return XShmGetImage(m_display, DefaultRootWindow(m_display), m_image, x, y, AllPlanes);
    }

    ScreenStamp::Image image() const
    {
        return { reinterpret_cast<const std::uint8_t *>(m_image->data), m_image->bytes_per_line, m_image->width,
            m_image->height };
    }

private:
    Display *m_display;
    XImage *m_image = nullptr;
    XShmSegmentInfo m_info {};
    bool m_attached = false;
};

struct Options {
    double seconds = 10;
    double timeoutSeconds = 30;
    std::vector<int> sourceWidths { 1280, 1920 };
    bool frames = false;
};

bool parse(int argc, char **argv, Options &options)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--seconds" && hasValue) {
            options.seconds = std::atof(argv[++i]);
        } else if (arg == "--timeout" && hasValue) {
            options.timeoutSeconds = std::atof(argv[++i]);
        } else if (arg == "--source-widths" && hasValue) {
            options.sourceWidths.clear();
            for (char *part = std::strtok(argv[++i], ","); part; part = std::strtok(nullptr, ","))
                options.sourceWidths.push_back(std::atoi(part));
        } else if (arg == "--frames") {
            options.frames = true;
        } else {
            return false;
        }
    }
    return options.seconds > 0 && !options.sourceWidths.empty();
}

double percentile(std::vector<double> samples, double p)
{
    if (samples.empty())
        return 0;
    std::sort(samples.begin(), samples.end());
    return samples[std::min(samples.size() - 1, std::size_t(p * double(samples.size() - 1) + 0.5))];
}

// The grabs detach from the display before it closes, so they live in here.
int observe(Display *display, const Options &options)
{
    const int screenWidth = DisplayWidth(display, DefaultScreen(display));
    const int screenHeight = DisplayHeight(display, DefaultScreen(display));
    // A picture that fills the screen's width scales the stamp by width over
    // the source's width; a camera stepped down to 3/4 or 1/2 scales it again.
    std::vector<double> sides;
    for (const int width : options.sourceWidths) {
        for (const double step : { 1.0, 0.75, 0.5 })
            sides.push_back(16.0 * step * screenWidth / width);
    }

    ShmGrab whole(display, screenWidth, screenHeight);
    if (!whole.ok()) {
        std::fprintf(stderr, "kestrova_screen_observer: cannot grab the screen through shared memory\n");
        return 1;
    }

    const double started = monotonicMs();
    ScreenStamp::Placement placement;
    std::int64_t lastStamp = 0;
    for (;;) {
        if (stopRequested || monotonicMs() - started > options.timeoutSeconds * 1000) {
            std::printf("{\"event\":\"error\",\"message\":\"no capture stamp on the screen\"}\n");
            return 1;
        }
        if (whole.grab(0, 0)) {
            const std::int64_t now = wallMs();
            if (const auto found = ScreenStamp::locate(whole.image(), sides, now, 60'000)) {
                placement = *found;
                lastStamp = ScreenStamp::read(whole.image(), placement).value_or(0);
                break;
            }
        }
        timespec pause { 0, 50'000'000 };
        nanosleep(&pause, nullptr);
    }
    std::printf("{\"event\":\"located\",\"x\":%d,\"y\":%d,\"block\":%.3f,\"screen\":[%d,%d]}\n", placement.x,
        placement.y, placement.block, screenWidth, screenHeight);
    std::fflush(stdout);

    // Only the stamp's strip from here on, so a poll costs the X server little.
    const int stripWidth = std::min(placement.width() + 1, screenWidth - placement.x);
    const int stripHeight = std::min(placement.height() + 1, screenHeight - placement.y);
    ShmGrab strip(display, stripWidth, stripHeight);
    if (!strip.ok()) {
        std::fprintf(stderr, "kestrova_screen_observer: cannot grab the stamp's strip\n");
        return 1;
    }

    std::vector<double> latencies;
    std::int64_t candidate = 0;
    std::int64_t candidateSeenAt = 0;
    std::int64_t lastShownAt = 0;
    double longestGapMs = 0;
    long polls = 0;
    long unreadable = 0;
    const double measureStart = monotonicMs();
    double nextPoll = measureStart;
    while (!stopRequested && monotonicMs() - measureStart < options.seconds * 1000) {
        nextPoll += 1.0;
        const double wait = nextPoll - monotonicMs();
        if (wait > 0) {
            timespec pause { 0, long(wait * 1e6) };
            nanosleep(&pause, nullptr);
        } else {
            nextPoll = monotonicMs(); // fell behind: poll now, without catching up
        }
        if (!strip.grab(placement.x, placement.y))
            continue;
        const std::int64_t now = wallMs();
        ++polls;
        const std::optional<std::int64_t> stamp
            = ScreenStamp::read(strip.image(), placement, placement.x, placement.y);
        if (!stamp) {
            ++unreadable;
            continue;
        }
        if (*stamp <= lastStamp || *stamp > now + 5)
            continue;
        // A new stamp counts once two polls in a row read it: a strip grabbed
        // while the server was halfway through drawing it reads as nonsense once.
        if (*stamp != candidate) {
            candidate = *stamp;
            candidateSeenAt = now;
            continue;
        }
        lastStamp = candidate;
        const double latency = double(candidateSeenAt - candidate);
        latencies.push_back(latency);
        if (lastShownAt)
            longestGapMs = std::max(longestGapMs, double(candidateSeenAt - lastShownAt));
        lastShownAt = candidateSeenAt;
        if (options.frames) {
            std::printf("{\"event\":\"frame\",\"stamp\":%lld,\"shownAt\":%lld,\"latencyMs\":%.0f}\n",
                static_cast<long long>(candidate), static_cast<long long>(candidateSeenAt), latency);
        }
    }
    const double seconds = (monotonicMs() - measureStart) / 1000;
    double sum = 0;
    for (const double l : latencies)
        sum += l;
    std::printf("{\"event\":\"summary\",\"seconds\":%.3f,\"frames\":%zu,\"fps\":%.2f,"
                "\"latencyMs\":{\"p50\":%.0f,\"p95\":%.0f,\"mean\":%.1f,\"max\":%.0f},"
                "\"longestGapMs\":%.0f,\"polls\":%ld,\"pollsPerSecond\":%.0f,\"unreadablePolls\":%ld}\n",
        seconds, latencies.size(), double(latencies.size()) / seconds, percentile(latencies, 0.5),
        percentile(latencies, 0.95), latencies.empty() ? 0 : sum / double(latencies.size()),
        percentile(latencies, 1.0), longestGapMs, polls, double(polls) / seconds, unreadable);
    std::fflush(stdout);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    Options options;
    if (!parse(argc, argv, options)) {
        std::fprintf(stderr,
            "usage: kestrova_screen_observer [--seconds N] [--timeout N] [--source-widths W,...] [--frames]\n");
        return 2;
    }
    Display *display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "kestrova_screen_observer: cannot open the display\n");
        return 1;
    }
    if (!XShmQueryExtension(display)) {
        std::fprintf(stderr, "kestrova_screen_observer: the X server has no MIT-SHM\n");
        XCloseDisplay(display);
        return 1;
    }
    std::signal(SIGINT, requestStop);
    std::signal(SIGTERM, requestStop);
    const int status = observe(display, options);
    XCloseDisplay(display);
    return status;
}
