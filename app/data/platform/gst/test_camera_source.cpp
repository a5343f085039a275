// SPDX-License-Identifier: MIT
#include "data/platform/gst/test_camera_source.h"

#include "data/platform/frame_stamp.h"
#include "data/platform/gst/test_camera_controls.h"

#include <QImage>
#include <QPainter>

#include <gst/video/video.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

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
void drawMovingSquare(quint8 *luma, int stride, int width, int height, quint64 frame, bool leftward, double zoom)
{
    // The zoom brings the square closer, as a lens would.
    const int side = std::min(height, std::max(8, int(height / 8 * zoom)));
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

} // namespace

namespace TestCameraSource {

void drawPointMarker(quint8 *luma, int stride, int width, int height, CameraPoint point)
{
    // A light square outline around the point, as a camera app's focus mark.
    const int side = std::max(12, height / 10);
    const int thickness = std::max(2, side / 12);
    const int centreX = int(std::lround(std::clamp(point.x, 0.0, 1.0) * (width - 1)));
    const int centreY = int(std::lround(std::clamp(point.y, 0.0, 1.0) * (height - 1)));
    const int left = centreX - side / 2;
    const int top = centreY - side / 2;
    for (int y = std::max(0, top); y < std::min(height, top + side); ++y) {
        const bool edgeRow = y < top + thickness || y >= top + side - thickness;
        for (int x = std::max(0, left); x < std::min(width, left + side); ++x) {
            if (edgeRow || x < left + thickness || x >= left + side - thickness)
                luma[std::size_t(y) * stride + x] = 235;
        }
    }
}

} // namespace TestCameraSource

namespace {

// A picture already in the frame's layout (I420, tightly packed planes), so
// each frame only copies it.
struct I420Picture {
    int width = 0;
    int height = 0;
    std::vector<quint8> y, u, v;
};

// BT.601 limited range, what the rest of the pipeline assumes for I420.
std::optional<I420Picture> loadPicture(const QString &path, const VideoMode &mode)
{
    const QImage image(path);
    if (image.isNull())
        return std::nullopt;
    QImage canvas(mode.width, mode.height, QImage::Format_RGB32);
    canvas.fill(Qt::black);
    {
        // Nearest pixels keep a code's module edges hard.
        const QImage fitted = image.scaled(canvas.size(), Qt::KeepAspectRatio, Qt::FastTransformation);
        QPainter painter(&canvas);
        painter.drawImage((canvas.width() - fitted.width()) / 2, (canvas.height() - fitted.height()) / 2, fitted);
    }
    I420Picture picture;
    picture.width = mode.width;
    picture.height = mode.height;
    const int chromaWidth = (mode.width + 1) / 2;
    const int chromaHeight = (mode.height + 1) / 2;
    picture.y.resize(std::size_t(mode.width) * mode.height);
    picture.u.resize(std::size_t(chromaWidth) * chromaHeight);
    picture.v.resize(picture.u.size());
    for (int row = 0; row < mode.height; ++row) {
        const auto *line = reinterpret_cast<const QRgb *>(canvas.constScanLine(row));
        for (int col = 0; col < mode.width; ++col) {
            const int r = qRed(line[col]), g = qGreen(line[col]), b = qBlue(line[col]);
            picture.y[std::size_t(row) * mode.width + col] = quint8(16 + ((66 * r + 129 * g + 25 * b + 128) >> 8));
            if (row % 2 == 0 && col % 2 == 0) {
                const std::size_t at = std::size_t(row / 2) * chromaWidth + col / 2;
                picture.u[at] = quint8(128 + ((-38 * r - 74 * g + 112 * b + 128) >> 8));
                picture.v[at] = quint8(128 + ((112 * r - 94 * g - 18 * b + 128) >> 8));
            }
        }
    }
    return picture;
}

void copyPlane(const std::vector<quint8> &plane, int width, int height, quint8 *to, int stride)
{
    for (int row = 0; row < height; ++row)
        std::memcpy(to + std::size_t(row) * stride, plane.data() + std::size_t(row) * width, std::size_t(width));
}

void drawPicture(const I420Picture &picture, GstVideoFrame &frame)
{
    if (GST_VIDEO_FRAME_WIDTH(&frame) != picture.width || GST_VIDEO_FRAME_HEIGHT(&frame) != picture.height)
        return;
    const int chromaWidth = (picture.width + 1) / 2;
    const int chromaHeight = (picture.height + 1) / 2;
    copyPlane(picture.y, picture.width, picture.height, static_cast<quint8 *>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0)),
        GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0));
    copyPlane(picture.u, chromaWidth, chromaHeight, static_cast<quint8 *>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 1)),
        GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 1));
    copyPlane(picture.v, chromaWidth, chromaHeight, static_cast<quint8 *>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 2)),
        GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 2));
}

struct StampState {
    GstVideoInfo info;
    bool haveInfo = false;
    quint64 frames = 0;
    bool leftward = false;
    std::optional<I420Picture> picture;
    std::shared_ptr<TestCameraControls> controls;
};

// The torch lights the whole picture.
void lightUp(quint8 *luma, int stride, int width, int height)
{
    for (int row = 0; row < height; ++row) {
        quint8 *line = luma + std::size_t(row) * stride;
        for (int col = 0; col < width; ++col)
            line[col] = quint8(std::min(235, line[col] + 70));
    }
}

// Runs on the source's streaming thread, right after the frame is made:
// that moment is the capture time.
GstPadProbeReturn stampFrame(GstPad *pad, GstPadProbeInfo *probe, gpointer data)
{
    auto *state = static_cast<StampState *>(data);
    if (!state->haveInfo) {
        const auto caps = GstCapsPtr::adopt(gst_pad_get_current_caps(pad));
        state->haveInfo = caps && gst_video_info_from_caps(&state->info, caps.get());
        if (!state->haveInfo)
            return GST_PAD_PROBE_OK;
    }
    GstBuffer *buffer = gst_buffer_make_writable(GST_PAD_PROBE_INFO_BUFFER(probe));
    GST_PAD_PROBE_INFO_DATA(probe) = buffer;
    GstVideoFrame frame;
    if (state->picture && gst_video_frame_map(&frame, &state->info, buffer, GST_MAP_WRITE)) {
        drawPicture(*state->picture, frame);
        gst_video_frame_unmap(&frame);
    } else if (gst_video_frame_map(&frame, &state->info, buffer, GST_MAP_WRITE)) {
        auto *luma = static_cast<quint8 *>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0));
        const int stride = GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0);
        const int width = GST_VIDEO_FRAME_WIDTH(&frame);
        const int height = GST_VIDEO_FRAME_HEIGHT(&frame);
        if (state->controls->torch())
            lightUp(luma, stride, width, height);
        drawMovingSquare(luma, stride, width, height, ++state->frames, state->leftward, state->controls->zoom());
        if (const std::optional<CameraPoint> point = state->controls->point())
            TestCameraSource::drawPointMarker(luma, stride, width, height, *point);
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
    std::optional<I420Picture> picture;
    const QString picturePath = qEnvironmentVariable("KESTROVA_TEST_CAMERA_IMAGE");
    if (!picturePath.isEmpty()) {
        picture = loadPicture(picturePath, mode);
        if (!picture)
            return {};
    }
    auto bin = sinkObject(gst_bin_new(nullptr));
    const GstElementPtr sourceElement = sinkObject(gst_element_factory_make("videotestsrc", nullptr));
    const GstElementPtr filterElement = sinkObject(gst_element_factory_make("capsfilter", nullptr));
    if (!sourceElement || !filterElement)
        return {};
    // The bin takes references of its own.
    GstElement *source = sourceElement.get();
    GstElement *filter = filterElement.get();
    g_object_set(source, "is-live", TRUE, nullptr);
    // A still background per camera (dark, or colour bars), which the source
    // paints once and then copies; the movement is drawn into each frame.
    // Painting a moving pattern at 1920x1080x60 took more of the camera's
    // CPU than the H.264 encoder (24 % of the machine's samples against 16 %).
    // KESTROVA_TEST_CAMERA_PATTERN names another (for example "snow"): a
    // picture as busy as a real sensor's, so the encoder needs the whole
    // profile rate, as a link benchmark needs.
    const QByteArray pattern = qgetenv("KESTROVA_TEST_CAMERA_PATTERN").trimmed();
    GParamSpec *patterns = g_object_class_find_property(G_OBJECT_GET_CLASS(source), "pattern");
    const bool known = !pattern.isEmpty() && patterns && G_IS_PARAM_SPEC_ENUM(patterns)
        && g_enum_get_value_by_nick(G_PARAM_SPEC_ENUM(patterns)->enum_class, pattern.constData());
    gst_util_set_object_arg(G_OBJECT(source), "pattern",
        known                ? pattern.constData()
            : index % 2 == 0 ? "black"
                             : "smpte");
    auto caps
        = GstCapsPtr::adopt(gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "I420", "width", G_TYPE_INT,
            mode.width, "height", G_TYPE_INT, mode.height, "framerate", GST_TYPE_FRACTION, mode.frameRate, 1, nullptr));
    g_object_set(filter, "caps", caps.get(), nullptr);
    gst_bin_add_many(GST_BIN(bin.get()), source, filter, nullptr);
    gst_element_link(source, filter);

    auto pad = GstPadPtr::adopt(gst_element_get_static_pad(filter, "src"));
    auto *state = new StampState;
    state->leftward = index % 2 != 0;
    state->picture = std::move(picture);
    state->controls = TestCameraControls::forCamera(index);
    gst_pad_add_probe(pad.get(), GST_PAD_PROBE_TYPE_BUFFER, stampFrame, state,
        [](gpointer data) { delete static_cast<StampState *>(data); });
    gst_element_add_pad(bin.get(), gst_ghost_pad_new("src", pad.get()));
    return bin;
}

} // namespace TestCameraSource
