// SPDX-License-Identifier: MIT
// A session never asks the user's router to open a port to the internet.
#include "data/platform/gst/gst_ptr.h"
#include "data/services/webrtc/ice_port_mapping.h"

#include <gst/gst.h>

#include <gtest/gtest.h>

namespace {

// Builds a real webrtcbin and reads its agent's upnp setting before and after
// IcePortMapping::turnOff(). The setting sits two objects down, and g_object_get hands out a new
// reference to each, which the adopting pointers release.
gboolean asksTheRouter(GstElement *webrtc)
{
    GObject *ice = nullptr;
    g_object_get(webrtc, "ice-agent", &ice, nullptr);
    auto ownedIce = GObjectPtr<GObject>::adopt(ice);
    GObject *agent = nullptr;
    g_object_get(ownedIce.get(), "agent", &agent, nullptr);
    auto ownedAgent = GObjectPtr<GObject>::adopt(agent);
    // Starts as TRUE so that a property that could not be read fails the final check instead of
    // passing it.
    gboolean upnp = TRUE;
    g_object_get(ownedAgent.get(), "upnp", &upnp, nullptr);
    return upnp;
}

TEST(IcePortMappingTest, TheEnginesAgentStopsAskingTheRouterForPorts)
{
    if (!gst_is_initialized())
        gst_init(nullptr, nullptr);
    GstElementPtr webrtc = sinkObject(gst_element_factory_make("webrtcbin", nullptr));
    ASSERT_TRUE(webrtc) << "webrtcbin is not installed";
    ASSERT_TRUE(asksTheRouter(webrtc.get())) << "the engine's own default, which this guards against";
    EXPECT_TRUE(IcePortMapping::turnOff(webrtc.get()));
    EXPECT_FALSE(asksTheRouter(webrtc.get()));
}

} // namespace
