// A GStreamer plugin of the tests: a medium whose decoding stalls for as
// long as the test likes, in a file of its own that the player copies and
// plays like any clip. The file holds "QVSTALL " and the path of a pipe; a
// type finder knows it by that start, and the decoder ("qvstalldec", ranked
// first for it) reads the pipe on its streaming thread until the pipe's
// writer, the test, lets go. Nothing ever leaves the decoder, so neither
// a preroll nor a description of the file ends while the test holds it.
// Built without the sanitizers: GStreamer's plugin scanner loads it.
#include <gst/gst.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace {

constexpr char kMagic[] = "QVSTALL ";
constexpr std::size_t kMagicLength = sizeof kMagic - 1;
constexpr char kCaps[] = "application/x-qv-stall";

struct StallDecoder {
    GstElement parent;
    GstPad* sink;
    GstPad* src;
};

struct StallDecoderClass {
    GstElementClass parent;
};

GstStaticPadTemplate g_sinkTemplate =
    GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS("application/x-qv-stall"));
GstStaticPadTemplate g_srcTemplate =
    GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS("video/x-raw"));

// Reads the pipe the buffer names to its end; the stream ends there.
GstFlowReturn Chain(GstPad*, GstObject*, GstBuffer* buffer)
{
    GstMapInfo map;
    std::string text;
    if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        text.assign(reinterpret_cast<const char*>(map.data), map.size);
        gst_buffer_unmap(buffer, &map);
    }
    gst_buffer_unref(buffer);
    if (text.compare(0, kMagicLength, kMagic) != 0) return GST_FLOW_ERROR;
    const std::string path = text.substr(kMagicLength, text.find_first_of("\r\n") - kMagicLength);
    const int pipe = ::open(path.c_str(), O_RDONLY);
    if (pipe < 0) return GST_FLOW_ERROR;
    char block[4096];
    while (::read(pipe, block, sizeof block) > 0) {
    }
    ::close(pipe);
    return GST_FLOW_EOS;
}

void StallDecoderInit(GTypeInstance* instance, gpointer)
{
    auto* self = reinterpret_cast<StallDecoder*>(instance);
    self->sink = gst_pad_new_from_static_template(&g_sinkTemplate, "sink");
    gst_pad_set_chain_function(self->sink, GST_DEBUG_FUNCPTR(Chain));
    gst_element_add_pad(GST_ELEMENT(self), self->sink);
    self->src = gst_pad_new_from_static_template(&g_srcTemplate, "src");
    gst_element_add_pad(GST_ELEMENT(self), self->src);
}

void StallDecoderClassInit(gpointer klass, gpointer)
{
    GstElementClass* element = GST_ELEMENT_CLASS(klass);
    gst_element_class_add_static_pad_template(element, &g_sinkTemplate);
    gst_element_class_add_static_pad_template(element, &g_srcTemplate);
    gst_element_class_set_static_metadata(element, "Stalling decoder", "Codec/Decoder/Video",
                                          "Waits on a pipe the test holds", "Quorvanta tests");
}

GType StallDecoderType()
{
    static const GType type =
        g_type_register_static_simple(GST_TYPE_ELEMENT, "QvStallDecoder", sizeof(StallDecoderClass),
                                      StallDecoderClassInit, sizeof(StallDecoder), StallDecoderInit, GTypeFlags(0));
    return type;
}

void FindType(GstTypeFind* find, gpointer)
{
    const guint8* start = gst_type_find_peek(find, 0, kMagicLength);
    if (start && std::memcmp(start, kMagic, kMagicLength) == 0)
        gst_type_find_suggest_empty_simple(find, GST_TYPE_FIND_MAXIMUM, kCaps);
}

gboolean PluginInit(GstPlugin* plugin)
{
    return gst_type_find_register(plugin, "qvstall", GST_RANK_PRIMARY, FindType, nullptr, nullptr, nullptr, nullptr) &&
           gst_element_register(plugin, "qvstalldec", GST_RANK_PRIMARY, StallDecoderType());
}

} // namespace

#define PACKAGE "qvtest"
GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, qvstall, "A decoder that waits on a pipe", PluginInit, "1.0",
                  "unknown", "qvtest", "https://localhost/")
