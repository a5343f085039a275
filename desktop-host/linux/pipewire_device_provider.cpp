// SPDX-License-Identifier: MIT
#include "pipewire_device_provider.h"

#include <gst/gst.h>

namespace PipeWireDeviceProvider {

void setAside()
{
    gst_init(nullptr, nullptr);
    GstDeviceProviderFactory *factory = gst_device_provider_factory_find("pipewiredeviceprovider");
    if (!factory)
        return;
    // Monitors only start providers ranked above none.
    gst_plugin_feature_set_rank(GST_PLUGIN_FEATURE(factory), GST_RANK_NONE);
    gst_object_unref(factory);
}

} // namespace PipeWireDeviceProvider
