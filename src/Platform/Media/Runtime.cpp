#include "Platform/Media/Runtime.h"

#include "Platform/Media/MediaProbe.h"
#include "Platform/Media/TearDown.h"
#include "Platform/Time/Clock.h"

#include <gst/gst.h>

#include <algorithm>
#include <atomic>
#include <mutex>

namespace QvPlatform::Media {

namespace {

// -1: no override; 0 or 1: the answer a test asked for.
std::atomic<int> g_runtimeOverride{-1};
std::atomic<int> g_audioOverride{-1};

bool HasAudioSink(GstDeviceProvider* provider)
{
    GList* devices = gst_device_provider_get_devices(provider);
    bool found = false;
    for (GList* item = devices; item && !found; item = item->next)
        found = gst_device_has_classes(GST_DEVICE(item->data), "Audio/Sink");
    g_list_free_full(devices, gst_object_unref);
    return found;
}

bool ProbeAudioOutput()
{
    if (!InitializeGStreamer()) return false;
    GstDeviceMonitor* monitor = gst_device_monitor_new();
    gst_device_monitor_add_filter(monitor, "Audio/Sink", nullptr);
    bool found = false;
    if (gst_device_monitor_start(monitor)) {
        // Only the providers that started are asked: they answer from the
        // devices they know. One that could not start (PulseAudio without
        // a sound server) would probe again, and that probe keeps its failed
        // connection for good. Providers are one instance per factory, the
        // monitor's.
        gchar** names = gst_device_monitor_get_providers(monitor);
        for (gchar** name = names; name && *name && !found; ++name) {
            GstDeviceProvider* provider = gst_device_provider_factory_get_by_name(*name);
            if (!provider) continue;
            found = gst_device_provider_is_started(provider) && HasAudioSink(provider);
            gst_object_unref(provider);
        }
        g_strfreev(names);
        gst_device_monitor_stop(monitor);
    }
    gst_object_unref(monitor);
    return found;
}

} // namespace

bool InitializeGStreamer()
{
    static const bool initialised = gst_init_check(nullptr, nullptr, nullptr);
    return initialised;
}

bool IsRuntimeAvailable()
{
    if (const int forced = g_runtimeOverride.load(); forced >= 0) return forced == 1;
    if (!InitializeGStreamer()) return false;
    GstElementFactory* factory = gst_element_factory_find("playbin");
    if (!factory) return false;
    gst_object_unref(factory);
    return true;
}

bool HasAudioOutput()
{
    if (const int forced = g_audioOverride.load(); forced >= 0) return forced == 1;
    static const bool present = ProbeAudioOutput();
    return present;
}

bool FinishMediaWork(std::chrono::milliseconds bound)
{
    // One bound for both: the tear-downs wait what they need of it, the
    // probes what is left.
    const ULONGLONG start = QvPlatform::CurrentClock().MonotonicNanoseconds();
    const bool tornDown = FinishTearDowns(bound);
    const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::nanoseconds(QvPlatform::CurrentClock().MonotonicNanoseconds() - start));
    const bool probed = FinishMediaProbes(std::max(bound - spent, std::chrono::milliseconds(0)));
    return tornDown && probed;
}

void OverrideRuntimeAvailable(bool available) { g_runtimeOverride = available ? 1 : 0; }
void OverrideAudioOutput(bool present) { g_audioOverride = present ? 1 : 0; }
void ClearProbeOverrides()
{
    g_runtimeOverride = -1;
    g_audioOverride = -1;
}

} // namespace QvPlatform::Media
