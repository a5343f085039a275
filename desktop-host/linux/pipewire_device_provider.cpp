// SPDX-License-Identifier: MIT
#include "pipewire_device_provider.h"

#include "data/platform/gst/gst_ptr.h"

#include <gst/gst.h>

namespace PipeWireDeviceProvider {

void setAside()
{
    gst_init(nullptr, nullptr);
    const auto factory
        = GstObjectPtr<GstDeviceProviderFactory>::adopt(gst_device_provider_factory_find("pipewiredeviceprovider"));
    if (!factory)
        return;
    // Monitors only start providers ranked above none.
    gst_plugin_feature_set_rank(GST_PLUGIN_FEATURE(factory.get()), GST_RANK_NONE);
}

} // namespace PipeWireDeviceProvider
