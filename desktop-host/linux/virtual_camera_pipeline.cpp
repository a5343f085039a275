// SPDX-License-Identifier: MIT
#include "virtual_camera_pipeline.h"

#include "data/platform/frame_stamp.h"

#include <QDebug>

#include <gst/app/gstappsrc.h>
#include <gst/video/video.h>

namespace {

// Turn first, then mirror left to right, as the receiver's stage does.
GstVideoOrientationMethod direction(const VirtualCameraFraming &framing)
{
    // Indexed by clockwise quarter turns: 0 leaves the picture, 1 turns it right, 2 puts it upside
    // down, 3 turns it left.
    static constexpr GstVideoOrientationMethod plain[] = { GST_VIDEO_ORIENTATION_IDENTITY, GST_VIDEO_ORIENTATION_90R,
        GST_VIDEO_ORIENTATION_180, GST_VIDEO_ORIENTATION_90L };
    // Each entry is the turn above it followed by a left-right mirror, in one step. A right turn
    // moves pixel (x, y) to (h-1-y, x); mirrored, that is (y, x), the flip over the upper-left to
    // lower-right diagonal.
    static constexpr GstVideoOrientationMethod mirrored[] = { GST_VIDEO_ORIENTATION_HORIZ, GST_VIDEO_ORIENTATION_UL_LR,
        GST_VIDEO_ORIENTATION_VERT, GST_VIDEO_ORIENTATION_UR_LL };
    // The mask keeps the index inside the four entries: 5 becomes 1 and -1 becomes 3.
    return (framing.mirror ? mirrored : plain)[framing.quarterTurns & 3];
}

// Both inputs queue at most two frames and drop the older: a frame that
// waits is a frame that arrives late.
QString describe(const VirtualCameraPipeline::Outputs &outputs)
{
    // The flip stands before the crop, so crop values count in the turned picture. Stills join
    // after these steps and are never turned, cut or scaled.
    QString description = QStringLiteral(
        "appsrc name=live is-live=true do-timestamp=true format=time block=false max-buffers=2 leaky-type=downstream"
        " ! videoflip name=flip ! videocrop name=crop ! videoscale add-borders=true ! capsfilter name=livecaps"
        " ! funnel name=join ! tee name=split"
        " appsrc name=still is-live=true do-timestamp=true format=time block=false max-buffers=2"
        " leaky-type=downstream ! capsfilter name=stillcaps ! join.");
    // The queue gives this output its own thread, so a slow sink does not hold up the tee. Zero
    // bytes and zero time switch those limits off, leaving the one-buffer limit alone to decide.
    if (outputs.pipeWire)
        description += QStringLiteral(" split. ! queue leaky=downstream max-size-buffers=1 max-size-bytes=0"
                                      " max-size-time=0 ! pipewiresink name=pipewire mode=provide sync=false");
    if (outputs.loopbackDevice)
        description += QStringLiteral(" split. ! queue leaky=downstream max-size-buffers=1 max-size-bytes=0"
                                      " max-size-time=0 ! videoconvert ! video/x-raw,format=YUY2"
                                      " ! v4l2sink name=loopback sync=false");
    return description;
}

} // namespace

// Sizes are rounded down to even, since I420 halves its colour planes both ways: 1281x721 becomes
// 1280x720. m_size and m_frameRate must stay declared before m_picture, because inFormat() reads
// them during initialisation.
VirtualCameraPipeline::VirtualCameraPipeline(const VirtualCameraPicture &picture, Outputs outputs)
    : m_size(picture.size.width() & ~1, picture.size.height() & ~1),
      m_frameRate(std::max(1, picture.frameRate)),
      m_output(describe(outputs), "Kestrova virtual camera:"),
      m_picture(inFormat(picture))
{
    // The element pointers then stay null, which onDecodedSample() and pushStill() check before
    // use.
    if (!m_output)
        return;
    m_live = m_output.byName("live");
    m_still = m_output.byName("still");
    m_flip = m_output.byName("flip");
    m_crop = m_output.byName("crop");
    // One format on both branches and on the still input, so a change between live and still
    // frames looks like one unbroken stream to the outputs.
    const GstCapsPtr caps = frameCaps();
    g_object_set(m_output.byName("livecaps").get(), "caps", caps.get(), nullptr);
    g_object_set(m_output.byName("stillcaps").get(), "caps", caps.get(), nullptr);
    g_object_set(m_still.get(), "caps", caps.get(), nullptr);

    if (GstElementPtr sink = m_output.byName("pipewire")) {
        const QByteArray name = nodeName.toUtf8();
        const QByteArray label = VirtualCameraPipeline::description.toUtf8();
        // What makes it a camera for the camera portal, browsers and OBS.
        const auto properties = GstStructurePtr::adopt(gst_structure_new("props", "media.class", G_TYPE_STRING,
            "Video/Source", "media.role", G_TYPE_STRING, "Camera", "node.name", G_TYPE_STRING, name.constData(),
            "node.description", G_TYPE_STRING, label.constData(), nullptr));
        g_object_set(sink.get(), "stream-properties", properties.get(), "client-name", label.constData(), nullptr);
    }
    // This element exists only when describe() found a device, so the optional holds a value here.
    if (GstElementPtr sink = m_output.byName("loopback"))
        g_object_set(sink.get(), "device", outputs.loopbackDevice->toUtf8().constData(), nullptr);
}

VirtualCameraPipeline::~VirtualCameraPipeline() = default;

GstCapsPtr VirtualCameraPipeline::frameCaps() const
{
    // Square pixels are fixed so that videoscale has to add borders for a differing shape instead
    // of changing the pixel aspect ratio.
    return GstCapsPtr::adopt(gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "I420", "width", G_TYPE_INT,
        m_size.width(), "height", G_TYPE_INT, m_size.height(), "framerate", GST_TYPE_FRACTION, m_frameRate, 1,
        "pixel-aspect-ratio", GST_TYPE_FRACTION, 1, 1, nullptr));
}

bool VirtualCameraPipeline::start(QString &error)
{
    return m_output.start(error);
}

void VirtualCameraPipeline::stop()
{
    m_output.stop();
}

VirtualCameraPicture VirtualCameraPipeline::inFormat(VirtualCameraPicture picture) const
{
    picture.size = m_size;
    picture.frameRate = m_frameRate;
    return picture;
}

void VirtualCameraPipeline::setPicture(const VirtualCameraPicture &picture)
{
    const std::lock_guard lock(m_mutex);
    m_picture = inFormat(picture);
    // Before the first received frame there is no source size to frame; onDecodedSample() then
    // applies the picture stored here.
    if (!m_sourceSize.isEmpty())
        applyFraming(VirtualCameraFraming::of(m_sourceSize, m_picture), m_sourceSize);
}

// Callers hold m_mutex, since both the main and the engine thread come through here.
void VirtualCameraPipeline::applyFraming(const VirtualCameraFraming &framing, QSize source)
{
    if (m_framing == framing)
        return;
    m_framing = framing;
    // An odd number of quarter turns swaps the sides: 1920x1080 is 1080x1920 by the time it
    // reaches the crop.
    const QSize turned = framing.quarterTurns % 2 ? source.transposed() : source;
    g_object_set(m_flip.get(), "video-direction", direction(framing), nullptr);
    // The crop element wants margins, while right() and bottom() name the last pixel kept. With a
    // width of 1920 and columns 240 to 1679 kept, the right margin is 1920 - 1679 - 1 = 240.
    g_object_set(m_crop.get(), "left", framing.crop.left(), "top", framing.crop.top(), "right",
        turned.width() - framing.crop.right() - 1, "bottom", turned.height() - framing.crop.bottom() - 1, nullptr);
}

void VirtualCameraPipeline::onDecodedSample(GstSample *sample)
{
    GstCaps *caps = gst_sample_get_caps(sample);
    GstBuffer *buffer = gst_sample_get_buffer(sample);
    GstVideoInfo info;
    if (!m_live || !caps || !buffer || !gst_video_info_from_caps(&info, caps))
        return;
    {
        const std::lock_guard lock(m_mutex);
        const QSize source(GST_VIDEO_INFO_WIDTH(&info), GST_VIDEO_INFO_HEIGHT(&info));
        if (source != m_sourceSize || !m_liveCaps) {
            m_sourceSize = source;
            // The decoder's rate says nothing useful; the frame's rate is
            // the selected quality's, as the output promises.
            m_liveCaps = GstCapsPtr::adopt(gst_caps_copy(caps));
            // Done on a copy, because the sample's caps are shared and must not be changed.
            gst_caps_set_simple(m_liveCaps.get(), "framerate", GST_TYPE_FRACTION, m_frameRate, 1, "pixel-aspect-ratio",
                GST_TYPE_FRACTION, 1, 1, nullptr);
            // Set before the frame is pushed, so appsrc hands on the new size ahead of the first
            // frame that has it.
            gst_app_src_set_caps(GST_APP_SRC(m_live.get()), m_liveCaps.get());
        }
        applyFraming(VirtualCameraFraming::of(m_sourceSize, m_picture), m_sourceSize);
    }
    // A copy of our own: holding the decoder's buffers while they queue here
    // could starve its pool and stall the receiver's own display. Its times
    // are ours, taken from this pipeline's clock as it enters.
    GstBuffer *frame = gst_buffer_copy_deep(buffer);
    GST_BUFFER_PTS(frame) = GST_CLOCK_TIME_NONE;
    GST_BUFFER_DTS(frame) = GST_CLOCK_TIME_NONE;
    GST_BUFFER_DURATION(frame) = GST_CLOCK_TIME_NONE;
    // The push takes over the reference, so the frame is not released here. It happens outside the
    // lock, which setPicture() may be waiting for.
    gst_app_src_push_buffer(GST_APP_SRC(m_live.get()), frame);
    m_lastLiveMs.store(FrameStamp::nowMs());
}

void VirtualCameraPipeline::pushStill(const GstBufferPtr &frame)
{
    if (!m_still || !frame)
        return;
    // A shallow copy shares the pixels but has its own times, so the caller can push the same
    // still again and again.
    GstBuffer *copy = gst_buffer_copy(frame.get());
    gst_app_src_push_buffer(GST_APP_SRC(m_still.get()), copy);
}

bool VirtualCameraPipeline::liveWithin(qint64 ms) const
{
    // The limit itself counts: with 500, a frame exactly 500 ms old is still live. The atomic lets
    // this run without taking m_mutex.
    return FrameStamp::nowMs() - m_lastLiveMs.load() <= ms;
}

std::optional<QString> VirtualCameraPipeline::takeError()
{
    return m_output.takeError();
}
