// SPDX-License-Identifier: MIT
#include "data/services/qr/camera_qr_viewfinder.h"

#include "core/utils/run_detached.h"
#include "data/platform/camera_devices.h"
#include "data/services/qr/qr_code_viewfinder_listener.h"
#include "data/services/webrtc/capture_track.h"
#include "data/services/webrtc/media_stream.h"
#include "domain/models/camera_quality_profile.h"

#include <QDebug>
#include <QUuid>

#include <qcoro/qcorotimer.h>

#include <optional>

namespace {

// The smallest mode the camera takes: a code is read as well from VGA as
// from Full HD, at a fraction of the decoding and conversion work.
std::optional<VideoMode> smallestMode(const CaptureDevice &camera)
{
    // Candidates are tried in this order, not sorted by size: 640x480 at 30 comes first, then the
    // profiles as listed, and the first supported one wins.
    std::vector<VideoMode> candidates { { 640, 480, 30 } };
    for (const CameraQualityProfile &profile : CameraQualityProfile::profiles())
        candidates.push_back({ profile.width, profile.height, profile.frameRate });
    for (const VideoMode &mode : candidates) {
        if (CameraDevices::supports(camera, mode))
            return mode;
    }
    return std::nullopt;
}

} // namespace

CameraQrViewfinder::CameraQrViewfinder(QObject *parent) : QObject(parent), m_scanner(*this)
{
    if (!gst_is_initialized())
        gst_init(nullptr, nullptr);
}

CameraQrViewfinder::~CameraQrViewfinder()
{
    // Lets the camera go without setState(), so the listener hears nothing during destruction.
    close();
}

void CameraQrViewfinder::start()
{
    if (m_state == State::opening || m_state == State::running)
        return;
    // Each open gets a count of its own, so a later start or stop makes this one recognisably
    // stale.
    runDetached(open(++m_generation), "opening the camera to scan");
}

QCoro::Task<> CameraQrViewfinder::open(quint64 generation)
{
    // The viewfinder may be destroyed while the open is suspended; this pointer is then null and
    // no member may be touched.
    QPointer<CameraQrViewfinder> self(this);
    ++m_opensInFlight;
    setState(State::opening);
    auto stream = std::make_shared<MediaStream>(QUuid::createUuid().toString(QUuid::WithoutBraces));
    std::shared_ptr<CaptureTrack> track;
    try {
        const auto cameras = CameraDevices::cameras();
        if (!cameras.empty()) {
            const CaptureDevice camera = cameras.front();
            if (const std::optional<VideoMode> mode = smallestMode(camera)) {
                const VideoMode chosen = *mode;
                track = co_await CaptureTrack::open(camera, chosen, stream);
            }
        }
    } catch (const std::exception &error) {
        qInfo().noquote() << "Kestrova: no camera to scan with:" << error.what();
    }
    // Checked before any member is used. The local track is the only handle on the opened camera
    // here, so it has to be stopped by hand.
    if (!self) {
        if (track)
            track->stop();
        co_return;
    }
    // Counted down before the staleness check, since a superseded open must also release a waiting
    // stop(). For example, start() makes the count 1 and stop() makes it 2; the open resumes with
    // 1, stops its track and leaves the state to whoever came later.
    --m_opensInFlight;
    if (generation != m_generation) {
        if (track)
            track->stop();
        co_return;
    }
    if (!track) {
        setState(State::unavailable);
        co_return;
    }
    m_stream = stream;
    m_track = track;
    connect(stream.get(), &MediaStream::frameArrived, this, &CameraQrViewfinder::onFrame);
    stream->addFrameConsumer();
    setState(State::running);
}

QCoro::Task<> CameraQrViewfinder::stop()
{
    // Raising the count first makes an open still under way discard its camera when it resumes;
    // the loop below then waits until no such open is left.
    ++m_generation;
    close();
    setState(State::off);
    QPointer<CameraQrViewfinder> self(this);
    while (self && m_opensInFlight > 0) {
        auto pause = QCoro::sleepFor(std::chrono::milliseconds(10));
        co_await pause;
    }
}

void CameraQrViewfinder::close()
{
    // The members are emptied before the calls, so a second close() finds nothing to do and the
    // consumer is removed just once.
    if (m_track)
        std::exchange(m_track, nullptr)->stop();
    if (m_stream) {
        std::shared_ptr<MediaStream> stream = std::exchange(m_stream, nullptr);
        stream->removeFrameConsumer();
        disconnect(stream.get(), nullptr, this, nullptr);
    }
}

void CameraQrViewfinder::setState(State state)
{
    if (m_state == state)
        return;
    // Stored before the listener is told, so state() already gives the new value inside the
    // callback.
    m_state = state;
    if (m_listener)
        m_listener->onViewfinderStateChanged();
}

void CameraQrViewfinder::onFrame(const QVideoFrame &frame)
{
    if (m_sink)
        m_sink->setVideoFrame(frame);
    m_scanner.offer(frame);
}

void CameraQrViewfinder::onQrCodeDecoded(const QString &text)
{
    // A decode that finished after the camera closed belongs to no view.
    if (m_state == State::running && m_listener)
        m_listener->onQrCodeRead(text);
}
