// SPDX-License-Identifier: MIT
#pragma once

#include <gst/gst.h>

#include <utility>

// Owns one reference to a GObject/GstMiniObject-like handle. `adopt` takes a
// reference the caller already owns (transfer full); `ref` adds one (transfer
// none). Two kinds of code still unref by hand: a bus sync handler that drops
// its message (GStreamer hands it the message to own), and an encoder bin's
// build giving up on elements it made but never added to the bin.
template <typename T, auto Ref, auto Unref> class GstRef {
public:
    GstRef() = default;
    GstRef(std::nullptr_t) { }
    ~GstRef() { reset(); }

    static GstRef adopt(T *p)
    {
        GstRef r;
        r.m_p = p;
        return r;
    }
    static GstRef ref(T *p)
    {
        GstRef r;
        if (p)
            r.m_p = static_cast<T *>(Ref(p));
        return r;
    }

    GstRef(const GstRef &o) : m_p(o.m_p ? static_cast<T *>(Ref(o.m_p)) : nullptr) { }
    GstRef(GstRef &&o) noexcept : m_p(std::exchange(o.m_p, nullptr)) { }
    GstRef &operator=(GstRef o) noexcept
    {
        std::swap(m_p, o.m_p);
        return *this;
    }

    void reset()
    {
        if (T *p = std::exchange(m_p, nullptr))
            Unref(p);
    }
    T *release() { return std::exchange(m_p, nullptr); }
    T *get() const { return m_p; }
    T *operator->() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }
    friend bool operator==(const GstRef &a, const GstRef &b) { return a.m_p == b.m_p; }

private:
    T *m_p = nullptr;
};

namespace gstref_detail {
inline gpointer objectRef(gpointer p)
{
    return gst_object_ref(p);
}
inline void objectUnref(gpointer p)
{
    gst_object_unref(p);
}
inline gpointer gobjectRef(gpointer p)
{
    return g_object_ref(p);
}
inline void gobjectUnref(gpointer p)
{
    g_object_unref(p);
}
template <typename M> M *miniRef(M *p)
{
    return reinterpret_cast<M *>(gst_mini_object_ref(GST_MINI_OBJECT_CAST(p)));
}
template <typename M> void miniUnref(M *p)
{
    gst_mini_object_unref(GST_MINI_OBJECT_CAST(p));
}
inline GstStructure *structureCopy(GstStructure *s)
{
    return gst_structure_copy(s);
}
inline void structureFree(GstStructure *s)
{
    gst_structure_free(s);
}
inline gchar *noCopy(gchar *s)
{
    return g_strdup(s);
}
inline void stringFree(gchar *s)
{
    g_free(s);
}
} // namespace gstref_detail

template <typename T> using GstObjectPtr = GstRef<T, gstref_detail::objectRef, gstref_detail::objectUnref>;
template <typename T> using GObjectPtr = GstRef<T, gstref_detail::gobjectRef, gstref_detail::gobjectUnref>;
template <typename T> using GstMiniPtr = GstRef<T, gstref_detail::miniRef<T>, gstref_detail::miniUnref<T>>;

using GstElementPtr = GstObjectPtr<GstElement>;
using GstPadPtr = GstObjectPtr<GstPad>;
using GstBusPtr = GstObjectPtr<GstBus>;
using GstDevicePtr = GstObjectPtr<GstDevice>;
using GstCapsPtr = GstMiniPtr<GstCaps>;
using GstBufferPtr = GstMiniPtr<GstBuffer>;
using GstSamplePtr = GstMiniPtr<GstSample>;
using GstPromisePtr = GstMiniPtr<GstPromise>;
using GstMessagePtr = GstMiniPtr<GstMessage>;
using GstStructurePtr = GstRef<GstStructure, gstref_detail::structureCopy, gstref_detail::structureFree>;
using GCharPtr = GstRef<gchar, gstref_detail::noCopy, gstref_detail::stringFree>;

// Takes ownership of a transfer-full pointer without spelling its type.
template <typename T> inline GstObjectPtr<T> adoptObject(T *p)
{
    return GstObjectPtr<T>::adopt(p);
}

// Takes ownership of a newly made (floating) GstObject: the floating
// reference becomes ours, so a later gst_bin_add adds its own.
template <typename T> inline GstObjectPtr<T> sinkObject(T *p)
{
    return GstObjectPtr<T>::adopt(static_cast<T *>(gst_object_ref_sink(p)));
}

// Disconnects a GLib signal handler when it goes; the owner of a connection
// keeps one of these so a callback can never outlive its receiver.
class GSignalConnection {
public:
    GSignalConnection() = default;
    GSignalConnection(gpointer instance, gulong id) : m_instance(instance ? g_object_ref(instance) : nullptr), m_id(id)
    {
    }
    ~GSignalConnection() { disconnect(); }
    GSignalConnection(const GSignalConnection &) = delete;
    GSignalConnection &operator=(const GSignalConnection &) = delete;
    GSignalConnection(GSignalConnection &&o) noexcept
        : m_instance(std::exchange(o.m_instance, nullptr)), m_id(std::exchange(o.m_id, 0))
    {
    }
    GSignalConnection &operator=(GSignalConnection &&o) noexcept
    {
        if (this != &o) {
            disconnect();
            m_instance = std::exchange(o.m_instance, nullptr);
            m_id = std::exchange(o.m_id, 0);
        }
        return *this;
    }
    void disconnect()
    {
        if (m_instance) {
            if (m_id && g_signal_handler_is_connected(m_instance, m_id))
                g_signal_handler_disconnect(m_instance, m_id);
            g_object_unref(m_instance);
        }
        m_instance = nullptr;
        m_id = 0;
    }

private:
    gpointer m_instance = nullptr;
    gulong m_id = 0;
};
