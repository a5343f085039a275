// SPDX-License-Identifier: MIT
#include "data/services/webrtc/codec_catalog.h"

#include "data/services/webrtc/transport_cc.h"

#include <QDebug>

#include <algorithm>

namespace {

// Turns codec names and SDP media sections into RTP caps, and RTP caps into GStreamer bins that
// encode or decode. For sending, an RtpCodec comes either from the peer's offer or from our own
// preference list and goes to createEncoder; the bin it returns is later adjusted in place. For
// receiving, receiveCaps says what to ask for and createDecoder builds the matching bin. Nothing
// is cached: support is looked up in the GStreamer registry on each call, so the results follow
// the installed plugins. Later adjustments find their target inside the bin, by factory type for
// the encoder and by element name for the size filter.
constexpr int kH264PayloadType = 102;
// All payload types here lie in RTP's dynamic range, 96 to 127. The video ones must differ from
// each other, because receiveCaps can put several of them into one set of caps.
constexpr int kVp8PayloadType = 96;
constexpr int kVp9PayloadType = 98;
constexpr int kOpusPayloadType = 111;
// createEncoder gives this name to its size capsfilter, and setVideoSize finds the filter again by
// it.
constexpr const char *kSizeFilterName = "size";
// The shortest time between two key-frame requests of one decoder, in ns:
// about one key frame's round trip on a LAN plus its encoding.
constexpr const char *kKeyFrameRequestIntervalNs = "250000000";

// The highest-ranked element of `type` whose pad in `direction` takes `caps`.
GstElement *bestElement(GstElementFactoryListType type, const char *caps, GstPadDirection direction)
{
    // Elements ranked below marginal are left out, so nothing is picked that GStreamer itself
    // would not autoplug.
    GList *factories = gst_element_factory_list_get_elements(type, GST_RANK_MARGINAL);
    auto filter = GstCapsPtr::adopt(gst_caps_from_string(caps));
    GList *matching = gst_element_factory_list_filter(factories, filter.get(), direction, FALSE);
    // The compare function puts the highest rank first, so the loop below can stop at the first
    // element it manages to create.
    matching = g_list_sort(matching, gst_plugin_feature_rank_compare_func);
    GstElement *element = nullptr;
    for (GList *item = matching; item && !element; item = item->next) {
        // The VP8/VP9 alpha decode bins outrank the plain decoders but take
        // only streams with an alpha side channel, which WebRTC never carries.
        const gchar *name = gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(item->data));
        if (g_strrstr(name, "alpha"))
            continue;
        // A factory that fails to create its element gives null, and the loop goes on to the next
        // one by rank. The result is a floating reference: the caller adds it to a bin or unrefs
        // it.
        element = gst_element_factory_create(GST_ELEMENT_FACTORY(item->data), nullptr);
    }
    gst_plugin_feature_list_free(matching);
    gst_plugin_feature_list_free(factories);
    return element;
}

// The comparison is case-sensitive, so names must be upper case already; chooseFromOffer and
// createDecoder convert theirs first. Null means an unknown codec.
const char *encodedCaps(const QString &name)
{
    if (name == QLatin1String("H264"))
        return "video/x-h264";
    if (name == QLatin1String("VP8"))
        return "video/x-vp8";
    if (name == QLatin1String("VP9"))
        return "video/x-vp9";
    if (name == QLatin1String("OPUS"))
        return "audio/x-opus";
    return nullptr;
}

// Looks only at the registry and creates nothing. True therefore means that a factory is
// registered, while bestElement can still come back empty, which createEncoder and createDecoder
// have to handle.
bool hasElement(GstElementFactoryListType type, const QString &name, GstPadDirection direction)
{
    const char *caps = encodedCaps(name);
    if (!caps)
        return false;
    GList *factories = gst_element_factory_list_get_elements(type, GST_RANK_MARGINAL);
    auto filter = GstCapsPtr::adopt(gst_caps_from_string(caps));
    GList *matching = gst_element_factory_list_filter(factories, filter.get(), direction, FALSE);
    const bool found = matching != nullptr;
    gst_plugin_feature_list_free(matching);
    gst_plugin_feature_list_free(factories);
    return found;
}

bool canEncode(const QString &name)
{
    const auto kind
        = name == QLatin1String("OPUS") ? GST_ELEMENT_FACTORY_TYPE_MEDIA_AUDIO : GST_ELEMENT_FACTORY_TYPE_MEDIA_VIDEO;
    // An encoder shows its compressed format on its src pad and a decoder on its sink pad, hence
    // the different directions here and in canDecode.
    return hasElement(GST_ELEMENT_FACTORY_TYPE_ENCODER | kind, name, GST_PAD_SRC);
}

bool canDecode(const QString &name)
{
    const auto kind
        = name == QLatin1String("OPUS") ? GST_ELEMENT_FACTORY_TYPE_MEDIA_AUDIO : GST_ELEMENT_FACTORY_TYPE_MEDIA_VIDEO;
    return hasElement(GST_ELEMENT_FACTORY_TYPE_DECODER | kind, name, GST_PAD_SINK);
}

bool hasProperty(GstElement *element, const char *name)
{
    return g_object_class_find_property(G_OBJECT_GET_CLASS(element), name) != nullptr;
}

// Which encoder or decoder was chosen depends on the machine, and g_object_set warns about
// properties an element lacks. The value is text, so one call serves enums, booleans and numbers
// alike.
void setIfPresent(GstElement *element, const char *name, const char *value)
{
    if (hasProperty(element, name))
        gst_util_set_object_arg(G_OBJECT(element), name, value);
}

QString factoryName(GstElement *element)
{
    // The factory is borrowed from the element and must not be unreffed.
    GstElementFactory *factory = gst_element_get_factory(element);
    return factory ? QString::fromUtf8(gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(factory))) : QString();
}

QString upper(const gchar *text)
{
    return QString::fromUtf8(text ? text : "").toUpper();
}

// H.264 we send is constrained baseline, which every baseline profile
// (42xxxx) accepts; packetization mode 1 only.
bool acceptableH264(const GstStructure *s, const QString &profileLevelId)
{
    const gchar *mode = gst_structure_get_string(s, "packetization-mode");
    // A missing packetization-mode means mode 0 in H.264 over RTP, so it is refused like any value
    // other than 1.
    if (!mode || QLatin1String(mode) != QLatin1String("1"))
        return false;
    // The first two hex digits are the profile: 42e01f and 42001f pass, 64001f (High) does not. An
    // offer that names no profile is accepted.
    return profileLevelId.isEmpty() || profileLevelId.startsWith(QLatin1String("42"), Qt::CaseInsensitive);
}

// One parameter of the a=fmtp line for `pt`, read from the SDP itself: the
// caps GStreamer derives from it do not keep profile-level-id.
QString fmtpParameter(const GstSDPMedia *media, int pt, const QString &name)
{
    // The trailing space keeps payload type 10 from matching a line that starts with "102 ".
    const QString prefix = QString::number(pt) + QLatin1Char(' ');
    for (guint i = 0; i < gst_sdp_media_attributes_len(media); ++i) {
        const GstSDPAttribute *attribute = gst_sdp_media_get_attribute(media, i);
        if (g_strcmp0(attribute->key, "fmtp") != 0 || !attribute->value)
            continue;
        const QString value = QString::fromUtf8(attribute->value);
        if (!value.startsWith(prefix))
            continue;
        // For "102 packetization-mode=1;profile-level-id=42e01f" and the name profile-level-id,
        // the prefix is cut off, the rest is split in two and the second part yields 42e01f.
        for (const QString &parameter : value.mid(prefix.size()).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const auto equals = parameter.indexOf(QLatin1Char('='));
            // Skips parameters without an equals sign (index -1) or with nothing before it (index
            // 0).
            if (equals > 0 && parameter.left(equals).trimmed().compare(name, Qt::CaseInsensitive) == 0)
                return parameter.mid(equals + 1).trimmed();
        }
    }
    return {};
}

bool acceptableVp9(const GstStructure *s)
{
    const gchar *profile = gst_structure_get_string(s, "profile-id");
    // VP9 without a profile-id means profile 0, so a missing field is as good as "0".
    return !profile || QLatin1String(profile) == QLatin1String("0");
}

// The caps we put forward ourselves, in receiveCaps and defaultSendCodec. When an offer is
// answered, chooseFromOffer uses the caps of the offer instead.
GstCapsPtr ourCodecCaps(const QString &name)
{
    // Shared by the video codecs only: retransmission and key-frame requests. Opus lists just
    // transport-cc, since audio has no key frames to ask for.
    const char *feedback = "rtcp-fb-nack=(boolean)true,rtcp-fb-nack-pli=(boolean)true,rtcp-fb-ccm-fir=(boolean)true,"
                           "rtcp-fb-transport-cc=(boolean)true";
    QString caps;
    if (name == QLatin1String("H264")) {
        // Level 4.2: enough for 1080p60.
        caps = QStringLiteral("application/x-rtp,media=video,encoding-name=H264,clock-rate=90000,payload=%1,"
                              "packetization-mode=(string)1,profile-level-id=(string)42e02a,"
                              "level-asymmetry-allowed=(string)1,%2")
                   .arg(kH264PayloadType)
                   .arg(QLatin1String(feedback));
    } else if (name == QLatin1String("VP8")) {
        caps = QStringLiteral("application/x-rtp,media=video,encoding-name=VP8,clock-rate=90000,payload=%1,%2")
                   .arg(kVp8PayloadType)
                   .arg(QLatin1String(feedback));
    } else if (name == QLatin1String("VP9")) {
        caps = QStringLiteral("application/x-rtp,media=video,encoding-name=VP9,clock-rate=90000,payload=%1,"
                              "profile-id=(string)0,%2")
                   .arg(kVp9PayloadType)
                   .arg(QLatin1String(feedback));
    } else if (name == QLatin1String("OPUS")) {
        // These parameters go with the encoder settings in createEncoder, which asks for 10 ms
        // frames and in-band FEC; change both together.
        caps = QStringLiteral("application/x-rtp,media=audio,encoding-name=OPUS,clock-rate=48000,payload=%1,"
                              "encoding-params=(string)2,minptime=(string)10,useinbandfec=(string)1,"
                              "rtcp-fb-transport-cc=(boolean)true")
                   .arg(kOpusPayloadType);
    }
    auto parsed = GstCapsPtr::adopt(gst_caps_from_string(caps.toUtf8().constData()));
    // Uses our own extension id, as no offer has assigned one here.
    TransportCc::addTo(parsed.get(), TransportCc::kOfferedExtensionId);
    return parsed;
}

// Links the elements in order inside a new bin and exposes the two ends as "sink" and "src". A
// null entry or a refused link gives an empty pointer, so callers can pass
// gst_element_factory_make results unchecked. The chain must not be empty, because its first entry
// is dereferenced.
GstElementPtr wrap(std::initializer_list<GstElement *> chain)
{
    auto bin = sinkObject(gst_bin_new(nullptr));
    GstElement *previous = nullptr;
    for (GstElement *element : chain) {
        if (!element)
            return {};
        // The bin takes over the floating reference here, before linking, since elements can only
        // be linked when they share a parent.
        gst_bin_add(GST_BIN(bin.get()), element);
        if (previous && !gst_element_link(previous, element))
            return {};
        previous = element;
    }
    GstElement *first = *chain.begin();
    // The first element needs a static sink pad and the last a static src pad; an element whose
    // pads appear later cannot stand at either end.
    auto sink = GstPadPtr::adopt(gst_element_get_static_pad(first, "sink"));
    auto src = GstPadPtr::adopt(gst_element_get_static_pad(previous, "src"));
    gst_element_add_pad(bin.get(), gst_ghost_pad_new("sink", sink.get()));
    gst_element_add_pad(bin.get(), gst_ghost_pad_new("src", src.get()));
    return bin;
}

// Takes kbit/s and converts to the unit of each encoder: 2500 becomes 2500000 for openh264enc and
// the VP8/VP9 encoders, and stays 2500 for the others.
void setBitrate(GstElement *encoder, int kbps)
{
    const QString name = factoryName(encoder);
    if (name == QLatin1String("openh264enc")) {
        g_object_set(encoder, "bitrate", guint(kbps * 1000), nullptr);
    } else if (name == QLatin1String("vp8enc") || name == QLatin1String("vp9enc")) {
        g_object_set(encoder, "target-bitrate", kbps * 1000, nullptr);
    } else if (hasProperty(encoder, "bitrate")) {
        // x264enc and the hardware encoders (va, vaapi, v4l2, nvenc) take kbit/s.
        GParamSpec *property = g_object_class_find_property(G_OBJECT_GET_CLASS(encoder), "bitrate");
        // g_object_set is variadic and reads the argument by the property's type, so the type is
        // checked first. A bitrate property of another type is left alone.
        if (property->value_type == G_TYPE_UINT)
            g_object_set(encoder, "bitrate", guint(kbps), nullptr);
        else if (property->value_type == G_TYPE_INT)
            g_object_set(encoder, "bitrate", kbps, nullptr);
    }
}

void tuneVideoEncoder(GstElement *encoder, const VideoMode &mode)
{
    const QString name = factoryName(encoder);
    // Two seconds' worth of frames: 60 at 30 fps. The lower bound keeps a mode with frame rate 0
    // from asking for a gap of 0.
    const int keyframeGap = std::max(1, mode.frameRate * 2);
    if (name == QLatin1String("x264enc")) {
        // vbv-buf-capacity is in milliseconds: a 200 ms buffer limits how far a large frame can
        // overshoot the bitrate.
        g_object_set(encoder, "key-int-max", guint(keyframeGap), "vbv-buf-capacity", 200u, nullptr);
    } else if (name == QLatin1String("openh264enc")) {
        g_object_set(encoder, "gop-size", guint(keyframeGap), nullptr);
    } else if (name == QLatin1String("vp8enc") || name == QLatin1String("vp9enc")) {
        g_object_set(encoder, "keyframe-max-dist", keyframeGap, nullptr);
    }
    // This replaces a bitrate set earlier through setVideoBitrate, so after retuneEncoder the
    // link's figure has to be set again.
    setBitrate(encoder, CodecCatalog::videoBitrateKbps(mode));
}

// Searches by factory type, so it works whichever encoder bestElement picked. The pointer returned
// is borrowed: the bin holds the reference, so do not unref it or use it after the bin is gone.
GstElement *findEncoder(GstElement *bin)
{
    GstIterator *it = gst_bin_iterate_elements(GST_BIN(bin));
    GValue item = G_VALUE_INIT;
    GstElement *found = nullptr;
    while (!found && gst_iterator_next(it, &item) == GST_ITERATOR_OK) {
        auto *element = GST_ELEMENT(g_value_get_object(&item));
        GstElementFactory *factory = gst_element_get_factory(element);
        if (factory && gst_element_factory_list_is_type(factory, GST_ELEMENT_FACTORY_TYPE_ENCODER))
            found = element;
        // Drops the iterator's reference and clears the value so that the next step can fill it
        // again.
        g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(it);
    return found;
}

} // namespace

namespace CodecCatalog {

int videoBitrateKbps(const VideoMode &mode)
{
    // About 0.09 bit per pixel, which keeps a LAN picture clean; capped.
    const double bits = double(mode.width) * mode.height * std::max(1, mode.frameRate) * 0.09;
    // 1920×1080 at 30 fps gives 5598 kbit/s. 640×480 at 15 fps gives 414 and is raised to 1000;
    // 1080p at 60 fps gives 11197 and is cut to 10000.
    return std::clamp(int(bits / 1000.0), 1000, 10000);
}

GstCapsPtr receiveCaps(const QString &kind, const QStringList &videoPreference)
{
    auto caps = GstCapsPtr::adopt(gst_caps_new_empty());
    // Every kind other than "video" is handled as audio, for which the preference list is ignored.
    const QStringList names = kind == QLatin1String("video") ? videoPreference : QStringList { QStringLiteral("OPUS") };
    for (const QString &name : names) {
        if (!canDecode(name))
            continue;
        // The order of appending is the order of preference. gst_caps_append takes ownership,
        // hence release(). If nothing can be decoded, the caps stay empty.
        gst_caps_append(caps.get(), ourCodecCaps(name).release());
    }
    return caps;
}

std::optional<RtpCodec> chooseFromOffer(const GstSDPMedia *media)
{
    const QString kind = QString::fromUtf8(gst_sdp_media_get_media(media));
    const guint formats = gst_sdp_media_formats_len(media);
    // Formats are tried in the order the offer lists them, so the peer's preference decides and
    // ours plays no part.
    for (guint i = 0; i < formats; ++i) {
        const int pt = QString::fromUtf8(gst_sdp_media_get_format(media, i)).toInt();
        auto caps = GstCapsPtr::adopt(gst_sdp_media_get_caps_from_media(media, pt));
        if (!caps || gst_caps_is_empty(caps.get()))
            continue;
        // The structure is borrowed from caps and edited in place below, which is allowed because
        // these new caps have no other owner.
        GstStructure *s = gst_caps_get_structure(caps.get(), 0);
        const QString name = upper(gst_structure_get_string(s, "encoding-name"));
        const QString profileLevelId
            = name == QLatin1String("H264") ? fmtpParameter(media, pt, QStringLiteral("profile-level-id")) : QString();
        // Formats such as rtx, red and ulpfec share the list with the real codecs and drop out
        // here, as their names match none of ours.
        const bool usable = kind == QLatin1String("video")
            ? (name == QLatin1String("H264") && acceptableH264(s, profileLevelId)) || name == QLatin1String("VP8")
                || (name == QLatin1String("VP9") && acceptableVp9(s))
            : name == QLatin1String("OPUS");
        if (!usable || !canEncode(name))
            continue;
        // gst_sdp_media_get_caps_from_media names the caps application/x-unknown.
        gst_structure_set_name(s, "application/x-rtp");
        gst_structure_set(s, "media", G_TYPE_STRING, kind.toUtf8().constData(), "payload", G_TYPE_INT, pt, nullptr);
        // Answered when offered: the payloader then carries the sequence
        // numbers and the session reads the peer's feedback.
        if (const std::optional<int> twcc = TransportCc::extensionIdIn(media))
            TransportCc::addTo(caps.get(), *twcc);
        // The payload type is the one in the offer: VP8 offered as 120 is sent as 120, not as
        // kVp8PayloadType.
        return RtpCodec { kind, name, pt, std::move(caps), profileLevelId };
    }
    return std::nullopt;
}

std::optional<RtpCodec> defaultSendCodec(const QString &kind, const QStringList &videoPreference)
{
    const QStringList names = kind == QLatin1String("video") ? videoPreference : QStringList { QStringLiteral("OPUS") };
    for (const QString &name : names) {
        if (!canEncode(name))
            continue;
        auto caps = ourCodecCaps(name);
        int pt = 0;
        GstStructure *s = gst_caps_get_structure(caps.get(), 0);
        // Payload type and profile are read back from the caps, so ourCodecCaps stays the only
        // place that sets them. H264 gives 102 and 42e02a; the other codecs have no profile field
        // and get an empty string.
        gst_structure_get_int(s, "payload", &pt);
        const QString profileLevelId = QString::fromUtf8(gst_structure_get_string(s, "profile-level-id"));
        return RtpCodec { kind, name, pt, std::move(caps), profileLevelId };
    }
    return std::nullopt;
}

GstElementPtr createEncoder(const RtpCodec &codec, const VideoMode &mode)
{
    if (codec.name == QLatin1String("OPUS")) {
        GstElement *encoder = bestElement(
            GST_ELEMENT_FACTORY_TYPE_ENCODER | GST_ELEMENT_FACTORY_TYPE_MEDIA_AUDIO, "audio/x-opus", GST_PAD_SRC);
        if (encoder) {
            // Bits per second, unlike the kbit/s used for video in this code.
            g_object_set(encoder, "bitrate", 64000, nullptr);
            setIfPresent(encoder, "frame-size", "10");
            setIfPresent(encoder, "inband-fec", "true");
        }
        GstElement *payloader = gst_element_factory_make("rtpopuspay", nullptr);
        // The null check guards only the property call; wrap turns a missing payloader or encoder
        // into an empty result.
        if (payloader)
            g_object_set(payloader, "pt", guint(codec.payloadType), nullptr);
        return wrap({ gst_element_factory_make("audioconvert", nullptr),
            gst_element_factory_make("audioresample", nullptr), encoder, payloader });
    }

    GstElement *encoder = bestElement(
        GST_ELEMENT_FACTORY_TYPE_ENCODER | GST_ELEMENT_FACTORY_TYPE_MEDIA_VIDEO, encodedCaps(codec.name), GST_PAD_SRC);
    if (!encoder)
        return {};
    const QString name = factoryName(encoder);
    // Zero-latency settings: no look-ahead, no B-frames, real-time speed.
    if (name == QLatin1String("x264enc")) {
        // Without zerolatency, x264 holds frames back for look-ahead and B-frames.
        gst_util_set_object_arg(G_OBJECT(encoder), "tune", "zerolatency");
        gst_util_set_object_arg(G_OBJECT(encoder), "speed-preset", "ultrafast");
    } else if (name == QLatin1String("openh264enc")) {
        setIfPresent(encoder, "complexity", "low");
        setIfPresent(encoder, "rate-control", "bitrate");
    } else if (name == QLatin1String("vp8enc") || name == QLatin1String("vp9enc")) {
        // One thread for VP8: libvpx's VP8 threads spin-wait on each other, and
        // on two busy cores that cost 10× the CPU (90 frames of 720p: 5.1 s
        // against 0.55 s) and left a Chromium receiver 8 frames a second.
        const bool vp8 = name == QLatin1String("vp8enc");
        // A deadline of 1 selects libvpx's real-time mode. The gint64 cast is needed because the
        // property is 64 bits wide and the call is variadic.
        g_object_set(encoder, "deadline", gint64(1), "lag-in-frames", 0, "cpu-used", vp8 ? 16 : 8, "threads",
            vp8 ? 1 : 2, nullptr);
        setIfPresent(encoder, "end-usage", "cbr");
        setIfPresent(encoder, "error-resilient", "default");
        if (name == QLatin1String("vp9enc"))
            setIfPresent(encoder, "row-mt", "true");
    }
    tuneVideoEncoder(encoder, mode);

    GstElement *payloader = nullptr;
    GstElement *format = nullptr;
    if (codec.name == QLatin1String("H264")) {
        format = gst_element_factory_make("capsfilter", nullptr);
        // Pins the encoder's output to the profile that acceptableH264 relies on; an encoder that
        // can produce several profiles takes its choice from these caps.
        auto caps = GstCapsPtr::adopt(
            gst_caps_from_string("video/x-h264,profile=constrained-baseline,stream-format=byte-stream,alignment=au"));
        g_object_set(format, "caps", caps.get(), nullptr);
        payloader = gst_element_factory_make("rtph264pay", nullptr);
        if (payloader) {
            // -1 repeats SPS and PPS with every IDR frame, so a receiver that joins late or lost
            // them can start at any key frame.
            g_object_set(payloader, "config-interval", -1, nullptr);
            gst_util_set_object_arg(G_OBJECT(payloader), "aggregate-mode", "zero-latency");
        }
    } else if (codec.name == QLatin1String("VP8")) {
        payloader = gst_element_factory_make("rtpvp8pay", nullptr);
        if (payloader)
            gst_util_set_object_arg(G_OBJECT(payloader), "picture-id-mode", "15-bit");
    } else {
        payloader = gst_element_factory_make("rtpvp9pay", nullptr);
        if (payloader)
            gst_util_set_object_arg(G_OBJECT(payloader), "picture-id-mode", "15-bit");
    }
    // Encoder and format filter are not in a bin yet, so nothing else would free them on this
    // path.
    if (!payloader) {
        gst_object_unref(encoder);
        if (format)
            gst_object_unref(format);
        return {};
    }
    // 1200 bytes leave room for the SRTP, UDP and IP overhead within a 1500-byte Ethernet packet,
    // so packets are not fragmented.
    g_object_set(payloader, "pt", guint(codec.payloadType), "mtu", 1200u, nullptr);
    GstElement *convert = gst_element_factory_make("videoconvert", nullptr);
    // The size the link allows (setVideoSize); passes frames through untouched
    // while the link carries the whole picture.
    GstElement *scale = gst_element_factory_make("videoscale", nullptr);
    // A new capsfilter accepts anything, so the size is unrestricted until setVideoSize is called.
    GstElement *size = gst_element_factory_make("capsfilter", kSizeFilterName);
    if (!format)
        return wrap({ convert, scale, size, encoder, payloader });
    GstElement *rename = gst_element_factory_make("capssetter", nullptr);
    if (rename && !codec.profileLevelId.isEmpty()) {
        auto caps = GstCapsPtr::adopt(gst_caps_new_simple("application/x-rtp", "profile-level-id", G_TYPE_STRING,
            codec.profileLevelId.toUtf8().constData(), nullptr));
        // Merges instead of replacing: only profile-level-id is overwritten, while payload, clock
        // rate and the other fields from the payloader stay. The element comes last because it
        // edits the RTP caps.
        g_object_set(rename, "caps", caps.get(), "join", TRUE, "replace", FALSE, nullptr);
        return wrap({ convert, scale, size, encoder, format, payloader, rename });
    }
    // Reached when the codec names no profile; the element was never added to a bin, so it is
    // released here.
    if (rename)
        gst_object_unref(rename);
    return wrap({ convert, scale, size, encoder, format, payloader });
}

// The pointer is borrowed from the bin, as with findEncoder.
GstElement *encoderIn(GstElement *encoderBin)
{
    return findEncoder(encoderBin);
}

void retuneEncoder(GstElement *encoderBin, const VideoMode &mode)
{
    if (GstElement *encoder = findEncoder(encoderBin))
        tuneVideoEncoder(encoder, mode);
}

void setVideoSize(GstElement *encoderBin, int width, int height)
{
    // Looking up by name returns a new reference, which adopt takes over. An Opus bin has no such
    // filter, so the call does nothing there.
    auto filter = GstElementPtr::adopt(gst_bin_get_by_name(GST_BIN(encoderBin), kSizeFilterName));
    if (!filter)
        return;
    // Both dimensions must be positive; 1280 × 0 lifts the limit just as 0 × 0 does. With a fixed
    // size, videoscale in front of the filter has to produce exactly that size.
    auto caps = GstCapsPtr::adopt(width > 0 && height > 0
            ? gst_caps_new_simple("video/x-raw", "width", G_TYPE_INT, width, "height", G_TYPE_INT, height, nullptr)
            : gst_caps_new_any());
    g_object_set(filter.get(), "caps", caps.get(), nullptr);
}

// For video bins only: findEncoder also finds an Opus encoder, whose bitrate would then be
// overwritten with a video figure. A bin without an encoder is left as it is.
void setVideoBitrate(GstElement *encoderBin, int kbps)
{
    if (GstElement *encoder = findEncoder(encoderBin))
        setBitrate(encoder, kbps);
}

GstElementPtr createDecoder(const QString &encodingName)
{
    // Encoding names in SDP are case-insensitive, while the comparisons below are not.
    const QString name = encodingName.toUpper();
    if (name == QLatin1String("OPUS")) {
        return wrap({ gst_element_factory_make("rtpopusdepay", nullptr), gst_element_factory_make("opusdec", nullptr),
            gst_element_factory_make("audioconvert", nullptr), gst_element_factory_make("audioresample", nullptr) });
    }
    const char *caps = encodedCaps(name);
    if (!caps)
        return {};
    GstElement *decoder
        = bestElement(GST_ELEMENT_FACTORY_TYPE_DECODER | GST_ELEMENT_FACTORY_TYPE_MEDIA_VIDEO, caps, GST_PAD_SINK);
    if (!decoder)
        return {};
    // Frame threading holds frames back by one per thread: slices only.
    setIfPresent(decoder, "thread-type", "slice");
    setIfPresent(decoder, "max-threads", "2");
    // A frame that lost a packet for good is not shown smeared: it is
    // dropped, and a key frame is asked for, at most a few times a second
    // (a burst of loss would otherwise ask on every frame).
    setIfPresent(decoder, "output-corrupt", "false");
    // The properties here belong to different decoders, so each element takes those it knows and
    // the rest are skipped.
    setIfPresent(decoder, "discard-corrupted-frames", "true");
    setIfPresent(decoder, "automatic-request-sync-points", "true");
    // An interval of 250 ms allows at most four requests a second.
    setIfPresent(decoder, "min-force-key-unit-interval", kKeyFrameRequestIntervalNs);
    GstElement *convert = gst_element_factory_make("videoconvert", nullptr);
    // The last choice can only be VP9: Opus has returned above and encodedCaps has refused unknown
    // names.
    GstElement *depayloader = gst_element_factory_make(
        name == QLatin1String("H264") ? "rtph264depay" : name == QLatin1String("VP8") ? "rtpvp8depay" : "rtpvp9depay",
        nullptr);
    // The jitter buffer gives up a packet that its retransmission did not
    // bring in time; the depayloader then asks for a key frame (the engine
    // sends a PLI) and passes nothing on until one comes, rather than frames
    // that refer to the lost one and would show smeared until the next.
    if (depayloader) {
        setIfPresent(depayloader, "request-keyframe", "true");
        setIfPresent(depayloader, "wait-for-keyframe", "true");
    }
    // h264parse brings the depayloaded stream into the format and alignment the chosen decoder
    // negotiates; VP8 and VP9 frames can go to the decoder directly.
    if (name == QLatin1String("H264"))
        return wrap({ depayloader, gst_element_factory_make("h264parse", nullptr), decoder, convert });
    return wrap({ depayloader, decoder, convert });
}

} // namespace CodecCatalog
