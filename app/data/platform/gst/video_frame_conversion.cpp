// SPDX-License-Identifier: MIT
#include "data/platform/gst/video_frame_conversion.h"

#include <gst/video/video.h>

#include <cstring>

// Maps the sample's buffer for reading and copies its three planes into a newly allocated frame,
// then carries over the timestamp. A missing buffer or caps, another pixel format or a failed
// source map ends early with an invalid frame.
QVideoFrame videoFrameFromSample(GstSample *sample)
{
    GstCaps *caps = gst_sample_get_caps(sample);
    GstBuffer *buffer = gst_sample_get_buffer(sample);
    GstVideoInfo info;
    if (!caps || !buffer || !gst_video_info_from_caps(&info, caps)
        || GST_VIDEO_INFO_FORMAT(&info) != GST_VIDEO_FORMAT_I420)
        return {};

    GstVideoFrame source;
    if (!gst_video_frame_map(&source, &info, buffer, GST_MAP_READ))
        return {};

    const int width = GST_VIDEO_INFO_WIDTH(&info);
    const int height = GST_VIDEO_INFO_HEIGHT(&info);
    QVideoFrame frame(QVideoFrameFormat(QSize(width, height), QVideoFrameFormat::Format_YUV420P));
    if (frame.map(QVideoFrame::WriteOnly)) {
        for (int plane = 0; plane < 3; ++plane) {
            // Chroma is halved both ways, rounded up so odd sizes keep their last row and column:
            // a 5x3 picture has 3x2 chroma samples.
            const int rows = plane == 0 ? height : (height + 1) / 2;
            const int bytes = plane == 0 ? width : (width + 1) / 2;
            const auto *from = static_cast<const quint8 *>(GST_VIDEO_FRAME_PLANE_DATA(&source, plane));
            const int fromStride = GST_VIDEO_FRAME_PLANE_STRIDE(&source, plane);
            quint8 *to = frame.bits(plane);
            const int toStride = frame.bytesPerLine(plane);
            // Copied row by row because the two strides may differ in padding.
            for (int row = 0; row < rows; ++row)
                std::memcpy(to + row * toStride, from + row * fromStride, bytes);
        }
        frame.unmap();
    }
    gst_video_frame_unmap(&source);
    // Nanoseconds to microseconds: 2000000 becomes 2000.
    if (GST_BUFFER_PTS_IS_VALID(buffer))
        frame.setStartTime(qint64(GST_BUFFER_PTS(buffer) / 1000));
    return frame;
}
