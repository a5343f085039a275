// SPDX-License-Identifier: MIT
#include "data/platform/gst/test_camera_source.h"

#include "data/platform/frame_stamp.h"

#include <gst/video/video.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// 3×5 digit glyphs, one row per 3 bits, most significant bit on the left.
constexpr std::array<std::array<quint8, 5>, 10> kDigits { {
    { 7, 5, 5, 5, 7 },
    { 2, 6, 2, 2, 7 },
    { 7, 1, 7, 4, 7 },
    { 7, 1, 7, 1, 7 },
    { 5, 5, 7, 1, 1 },
    { 7, 4, 7, 1, 7 },
    { 7, 4, 7, 5, 7 },
    { 7, 1, 1, 1, 1 },
    { 7, 5, 7, 5, 7 },
    { 7, 5, 7, 1, 7 },
} };
constexpr int kDigitScale = 6;

void drawCounter(quint8 *luma, int stride, int width, int height, quint64 counter)
{
    const int top = FrameStamp::kBlockSize + 8;
    const int digits = 8;
    if (height < top + 5 * kDigitScale || width < digits * 4 * kDigitScale)
        return;
    for (int d = digits - 1; d >= 0; --d) {
        const auto &glyph = kDigits[counter % 10];
        counter /= 10;
        const int left = d * 4 * kDigitScale;
        for (int gy = 0; gy < 5; ++gy) {
            for (int gx = 0; gx < 3; ++gx) {
                const bool on = (glyph[gy] >> (2 - gx)) & 1;
                for (int y = 0; y < kDigitScale; ++y) {
                    std::memset(luma + (top + gy * kDigitScale + y) * stride + left + gx * kDigitScale, on ? 235 : 16,
                        kDigitScale);
                }
            }
        }
    }
}

// A light square sliding across the picture, one way or the other per
// camera, so every frame differs from the last as a real camera's would.
void drawMovingSquare(quint8 *luma, int stride, int width, int height, quint64 frame, bool leftward)
{
    const int side = std::max(8, height / 8);
    const int travel = width - side;
    if (travel <= 0)
        return;
    const int step = int((frame * 8) % quint64(2 * travel));
    int left = step < travel ? step : 2 * travel - step;
    if (leftward)
        left = travel - left;
    const int top = (height - side) / 2;
    for (int y = 0; y < side; ++y)
        std::memset(luma + (top + y) * stride + left, 200, side);
}

struct StampState {
    GstVideoInfo info;
    bool haveInfo = false;
    quint64 frames = 0;
    bool leftward = false;
};

// Runs on the source's streaming thread, right after the frame is made:
// that moment is the capture time.
GstPadProbeReturn stampFrame(GstPad *pad, GstPadProbeInfo *probe, gpointer data)
{
    auto *state = static_cast<StampState *>(data);
    if (!state->haveInfo) {
        GstCaps *caps = gst_pad_get_current_caps(pad);
        state->haveInfo = caps && gst_video_info_from_caps(&state->info, caps);
        if (caps)
            gst_caps_unref(caps);
        if (!state->haveInfo)
            return GST_PAD_PROBE_OK;
    }
    GstBuffer *buffer = gst_buffer_make_writable(GST_PAD_PROBE_INFO_BUFFER(probe));
    GST_PAD_PROBE_INFO_DATA(probe) = buffer;
    GstVideoFrame frame;
    if (gst_video_frame_map(&frame, &state->info, buffer, GST_MAP_WRITE)) {
        auto *luma = static_cast<quint8 *>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0));
        const int stride = GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0);
        const int width = GST_VIDEO_FRAME_WIDTH(&frame);
        const int height = GST_VIDEO_FRAME_HEIGHT(&frame);
        drawMovingSquare(luma, stride, width, height, ++state->frames, state->leftward);
        drawCounter(luma, stride, width, height, state->frames);
        FrameStamp::write(luma, stride, width, height, FrameStamp::nowMs());
        gst_video_frame_unmap(&frame);
    }
    return GST_PAD_PROBE_OK;
}

} // namespace

namespace TestCameraSource {

GstElementPtr create(int index, const VideoMode &mode)
{
    auto bin = sinkObject(gst_bin_new(nullptr));
    GstElement *source = gst_element_factory_make("videotestsrc", nullptr);
    GstElement *filter = gst_element_factory_make("capsfilter", nullptr);
    if (!source || !filter) {
        if (source)
            gst_object_unref(source);
        if (filter)
            gst_object_unref(filter);
        return {};
    }
    g_object_set(source, "is-live", TRUE, nullptr);
    // A still background per camera (dark, or colour bars), which the source
    // paints once and then copies; the movement is drawn into each frame.
    // Painting a moving pattern at 1920x1080x60 took more of the camera's
    // CPU than the H.264 encoder (24 % of the machine's samples against 16 %).
    gst_util_set_object_arg(G_OBJECT(source), "pattern", index % 2 == 0 ? "black" : "smpte");
    auto caps
        = GstCapsPtr::adopt(gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "I420", "width", G_TYPE_INT,
            mode.width, "height", G_TYPE_INT, mode.height, "framerate", GST_TYPE_FRACTION, mode.frameRate, 1, nullptr));
    g_object_set(filter, "caps", caps.get(), nullptr);
    gst_bin_add_many(GST_BIN(bin.get()), source, filter, nullptr);
    gst_element_link(source, filter);

    auto pad = GstPadPtr::adopt(gst_element_get_static_pad(filter, "src"));
    auto *state = new StampState;
    state->leftward = index % 2 != 0;
    gst_pad_add_probe(pad.get(), GST_PAD_PROBE_TYPE_BUFFER, stampFrame, state,
        [](gpointer data) { delete static_cast<StampState *>(data); });
    gst_element_add_pad(bin.get(), gst_ghost_pad_new("src", pad.get()));
    return bin;
}

} // namespace TestCameraSource
