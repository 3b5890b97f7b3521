// Build tool: draws an SVG document at its own size into a PNG and writes
// the PNG's bytes as a C++ array, so that the program carries its pictures
// in itself rather than in files beside it.
//   EmbedPng <in.svg> <out.cpp> <symbol>
// The array is <symbol> and its size <symbol>Size, in namespace QvLumivue.
#include <cairo.h>
#include <librsvg/rsvg.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: EmbedPng <in.svg> <out.cpp> <symbol>\n");
        return 2;
    }
    GError* error = nullptr;
    RsvgHandle* svg = rsvg_handle_new_from_file(argv[1], &error);
    if (!svg) {
        std::fprintf(stderr, "EmbedPng: %s: %s\n", argv[1], error ? error->message : "unreadable");
        return 1;
    }
    gdouble width = 0, height = 0;
    if (!rsvg_handle_get_intrinsic_size_in_pixels(svg, &width, &height) || width < 1 || height < 1) {
        std::fprintf(stderr, "EmbedPng: %s has no size in pixels\n", argv[1]);
        return 1;
    }
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(width), static_cast<int>(height));
    cairo_t* cr = cairo_create(surface);
    const RsvgRectangle viewport{0, 0, width, height};
    const bool drawn = rsvg_handle_render_document(svg, cr, &viewport, &error);
    cairo_destroy(cr);
    g_object_unref(svg);
    if (!drawn) {
        std::fprintf(stderr, "EmbedPng: %s: %s\n", argv[1], error ? error->message : "not drawn");
        return 1;
    }
    std::vector<unsigned char> png;
    const cairo_status_t status = cairo_surface_write_to_png_stream(
        surface,
        [](void* closure, const unsigned char* data, unsigned int length) {
            auto* bytes = static_cast<std::vector<unsigned char>*>(closure);
            bytes->insert(bytes->end(), data, data + length);
            return CAIRO_STATUS_SUCCESS;
        },
        &png);
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS) return 1;

    const std::string symbol = argv[3];
    std::ofstream out(argv[2], std::ios::trunc);
    out << "// Made by EmbedPng from " << std::filesystem::path(argv[1]).filename().string() << "; do not edit.\n#include <cstddef>\n\nnamespace QvLumivue {\n"
        << "extern const unsigned char " << symbol << "[];\nextern const std::size_t " << symbol << "Size;\n"
        << "const unsigned char " << symbol << "[] = {";
    for (std::size_t i = 0; i < png.size(); ++i) out << (i % 16 ? "" : "\n    ") << static_cast<int>(png[i]) << ",";
    out << "\n};\nconst std::size_t " << symbol << "Size = sizeof " << symbol << ";\n} // namespace QvLumivue\n";
    return out.good() ? 0 : 1;
}
