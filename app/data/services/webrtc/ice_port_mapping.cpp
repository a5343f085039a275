// SPDX-License-Identifier: MIT
#include "data/services/webrtc/ice_port_mapping.h"

#include "data/platform/gst/gst_ptr.h"

#include <gst/gst.h>

namespace {

// Reaches through the engine element's "ice-agent" object to the agent inside it and clears that
// agent's "upnp" flag, looking up "agent" and "upnp" by name first because GObject only logs a
// warning for a property that does not exist.
bool hasProperty(GObject *object, const char *name)
{
    return g_object_class_find_property(G_OBJECT_GET_CLASS(object), name) != nullptr;
}

} // namespace

bool IcePortMapping::turnOff(GstElement *webrtc)
{
    GObject *ice = nullptr;
    g_object_get(webrtc, "ice-agent", &ice, nullptr);
    // g_object_get returned a reference of its own, so it is adopted, not counted again.
    auto ownedIce = GObjectPtr<GObject>::adopt(ice);
    if (!ownedIce || !hasProperty(ownedIce.get(), "agent"))
        return false;
    GObject *agent = nullptr;
    g_object_get(ownedIce.get(), "agent", &agent, nullptr);
    auto ownedAgent = GObjectPtr<GObject>::adopt(agent);
    if (!ownedAgent || !hasProperty(ownedAgent.get(), "upnp"))
        return false;
    g_object_set(ownedAgent.get(), "upnp", FALSE, nullptr);
    return true;
}
