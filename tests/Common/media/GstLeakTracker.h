// GStreamer's leaks tracer, in a process started with GST_TRACERS=leaks:
// which of GStreamer's objects (elements, pads, caps, buffers, messages...)
// made since the tracker began are still alive.
#pragma once

#include <gst/gst.h>

#include <map>
#include <string>

namespace QvTest {

class GstLeakTracker {
public:
    // Finds the process's leaks tracer and starts a checkpoint.
    GstLeakTracker()
    {
        GList* tracers = gst_tracing_get_active_tracers();
        for (GList* it = tracers; it; it = it->next)
            if (!m_tracer && g_strcmp0(G_OBJECT_TYPE_NAME(it->data), "GstLeaksTracer") == 0)
                m_tracer = GST_TRACER(gst_object_ref(it->data));
        g_list_free_full(tracers, gst_object_unref);
        if (m_tracer) g_signal_emit_by_name(m_tracer, "activity-start-tracking");
    }
    ~GstLeakTracker()
    {
        if (!m_tracer) return;
        g_signal_emit_by_name(m_tracer, "activity-stop-tracking");
        gst_object_unref(m_tracer);
    }
    GstLeakTracker(const GstLeakTracker&) = delete;
    GstLeakTracker& operator=(const GstLeakTracker&) = delete;

    // False in a process without the tracer.
    bool Active() const { return m_tracer != nullptr; }

    // The objects made since the tracker began and not freed, by type.
    // Created and removed are counted by type: an address may serve several
    // objects one after the other.
    std::map<std::string, long> Alive()
    {
        std::map<std::string, long> alive;
        if (!m_tracer) return alive;
        // A stopped task is freed by its pool's thread when that thread
        // ends, at a time of its own: the pools are drained first.
        gst_task_cleanup_all();
        GstStructure* checkpoint = nullptr;
        g_signal_emit_by_name(m_tracer, "activity-get-checkpoint", &checkpoint);
        if (!checkpoint) return alive;
        Count(checkpoint, "objects-created-list", 1, alive);
        Count(checkpoint, "objects-removed-list", -1, alive);
        gst_structure_free(checkpoint);
        std::erase_if(alive, [](const auto& entry) { return entry.second <= 0; });
        return alive;
    }

    // What GStreamer itself leaves alive after a bare playbin of the URI,
    // with clocked fake sinks and its soft volume, prerolled and closed.
    static std::map<std::string, long> AliveAfterBarePlaybin(const std::string& uri)
    {
        GstLeakTracker tracker;
        GstElement* playbin = gst_element_factory_make("playbin", nullptr);
        if (!playbin) return {{"no playbin", 1}};
        gst_object_ref_sink(playbin);
        GstElement* sinks[2] = {gst_element_factory_make("fakesink", nullptr),
                                gst_element_factory_make("fakesink", nullptr)};
        for (GstElement* sink : sinks) g_object_set(sink, "sync", TRUE, nullptr);
        g_object_set(playbin, "uri", uri.c_str(), "flags", 0x13u, "video-sink", sinks[0], "audio-sink", sinks[1],
                     nullptr);
        gst_element_set_state(playbin, GST_STATE_PAUSED);
        gst_element_get_state(playbin, nullptr, nullptr, 10 * GST_SECOND);
        gst_element_set_state(playbin, GST_STATE_NULL);
        gst_object_unref(playbin);
        return tracker.Alive();
    }

    // The objects of alive beyond those of the baseline, one "count type"
    // a line; empty when none.
    static std::string Beyond(const std::map<std::string, long>& alive, const std::map<std::string, long>& baseline)
    {
        std::string lines;
        for (const auto& [type, count] : alive) {
            const auto base = baseline.find(type);
            const long extra = count - (base == baseline.end() ? 0 : base->second);
            if (extra > 0) lines += std::to_string(extra) + " " + type + "\n";
        }
        return lines;
    }

private:
    static void Count(const GstStructure* checkpoint, const char* field, long step, std::map<std::string, long>& counts)
    {
        const GValue* list = gst_structure_get_value(checkpoint, field);
        if (!list || !GST_VALUE_HOLDS_LIST(list)) return;
        for (guint i = 0; i < gst_value_list_get_size(list); ++i) {
            const GValue* value = gst_value_list_get_value(list, i);
            if (!GST_VALUE_HOLDS_STRUCTURE(value)) continue;
            const gchar* type = gst_structure_get_string(gst_value_get_structure(value), "type-name");
            counts[type ? type : "?"] += step;
        }
    }

    GstTracer* m_tracer = nullptr;
};

} // namespace QvTest
