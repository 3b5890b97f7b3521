// Build tool: draws the program's SVG drawings into the pictures it uses.
//   DrawPicture embed <out.cpp> <symbol> <in.svg>
//       a PNG at the drawing's own size, written as a C++ array <symbol> with
//       its size <symbol>Size in namespace QvLumivue, linked into the program
//   DrawPicture png <out.png> <side> <in.svg>...
//   DrawPicture ico <out.ico> <side>[,<side>...] <in.svg>...
//       picture files, the drawings laid over each other in order (a badge
//       over the icon), each scaled to a square of the side; side 0 takes
//       the first drawing's own size (a PNG may then be oblong). An icon file
//       holds one 32-bit picture per side.
#include <cairo.h>
#include <librsvg/rsvg.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

struct Surface {
    cairo_surface_t* surface = nullptr;
    ~Surface()
    {
        if (surface) cairo_surface_destroy(surface);
    }
};

bool Fail(const std::string& what)
{
    std::fprintf(stderr, "DrawPicture: %s\n", what.c_str());
    return false;
}

// The drawing's own size in pixels.
bool SizeOf(const char* file, double& width, double& height)
{
    GError* error = nullptr;
    RsvgHandle* svg = rsvg_handle_new_from_file(file, &error);
    if (!svg) return Fail(std::string(file) + ": " + (error ? error->message : "unreadable"));
    const bool sized = rsvg_handle_get_intrinsic_size_in_pixels(svg, &width, &height) && width >= 1 && height >= 1;
    g_object_unref(svg);
    return sized || Fail(std::string(file) + " has no size in pixels");
}

// The drawings laid over each other on a transparent surface of that size.
bool Draw(const std::vector<const char*>& files, int width, int height, Surface& out)
{
    out.surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(out.surface);
    bool drawn = true;
    for (const char* file : files) {
        GError* error = nullptr;
        RsvgHandle* svg = rsvg_handle_new_from_file(file, &error);
        const RsvgRectangle viewport{0, 0, static_cast<double>(width), static_cast<double>(height)};
        drawn = svg && rsvg_handle_render_document(svg, cr, &viewport, &error);
        if (svg) g_object_unref(svg);
        if (!drawn) {
            Fail(std::string(file) + ": " + (error ? error->message : "not drawn"));
            break;
        }
    }
    cairo_destroy(cr);
    return drawn;
}

// A refused call: the reason, and the exit code of a wrong call.
int Refused(const char* why)
{
    Fail(why);
    return 2;
}

bool Png(cairo_surface_t* surface, Bytes& png)
{
    const cairo_status_t status = cairo_surface_write_to_png_stream(
        surface,
        [](void* closure, const unsigned char* data, unsigned int length) {
            auto* bytes = static_cast<Bytes*>(closure);
            bytes->insert(bytes->end(), data, data + length);
            return CAIRO_STATUS_SUCCESS;
        },
        &png);
    return status == CAIRO_STATUS_SUCCESS || Fail("cannot encode a PNG");
}

// The drawings laid over each other, as a PNG of that size.
bool DrawPng(const std::vector<const char*>& files, int width, int height, Bytes& png)
{
    Surface surface;
    return Draw(files, width, height, surface) && Png(surface.surface, png);
}

void Put(Bytes& bytes, std::uint32_t value, int size)
{
    for (int i = 0; i < size; ++i)
        bytes.push_back(static_cast<unsigned char>((value >> (8 * i)) & 0xFF));
}

// One icon picture: a 32-bit device-independent bitmap, rows bottom up, of
// twice the height (the colour rows, then the transparency mask's, which the
// alpha channel makes redundant and which stays clear).
Bytes IconBitmap(cairo_surface_t* surface)
{
    cairo_surface_flush(surface);
    const int side = cairo_image_surface_get_width(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const std::uint32_t maskRow = static_cast<std::uint32_t>((side + 31) / 32 * 4);
    Bytes bitmap;
    Put(bitmap, 40, 4), Put(bitmap, side, 4), Put(bitmap, 2 * side, 4), Put(bitmap, 1, 2), Put(bitmap, 32, 2);
    Put(bitmap, 0, 4), Put(bitmap, side * side * 4 + maskRow * side, 4);
    Put(bitmap, 0, 4), Put(bitmap, 0, 4), Put(bitmap, 0, 4), Put(bitmap, 0, 4);
    for (int y = side - 1; y >= 0; --y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + y * stride);
        for (int x = 0; x < side; ++x) {
            // Cairo keeps premultiplied colour; the icon wants it straight.
            const std::uint32_t pixel = row[x];
            const std::uint32_t alpha = pixel >> 24;
            const auto straight = [alpha](std::uint32_t c) { return alpha ? (c * 255 + alpha / 2) / alpha : 0; };
            Put(bitmap, straight(pixel & 0xFF) | straight((pixel >> 8) & 0xFF) << 8 |
                            straight((pixel >> 16) & 0xFF) << 16 | alpha << 24,
                4);
        }
    }
    bitmap.insert(bitmap.end(), maskRow * side, 0);
    return bitmap;
}

bool WriteFile(const char* path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return out.good() || Fail(std::string("cannot write ") + path);
}

struct Size {
    int width, height;
};

// The sizes of a list of sides; side 0 is the drawing's own size.
std::vector<Size> Sizes(const char* list, const char* drawing)
{
    std::vector<Size> sizes;
    std::stringstream in(list);
    for (std::string item; std::getline(in, item, ',');) {
        const int side = std::atoi(item.c_str());
        double width = 0, height = 0;
        if (side > 0)
            sizes.push_back({side, side});
        else if (SizeOf(drawing, width, height))
            sizes.push_back({static_cast<int>(width), static_cast<int>(height)});
    }
    return sizes;
}

int Embed(const char* out, const std::string& symbol, const char* in)
{
    double width = 0, height = 0;
    Bytes png;
    if (!SizeOf(in, width, height) || !DrawPng({in}, static_cast<int>(width), static_cast<int>(height), png)) return 1;
    std::ofstream file(out, std::ios::trunc);
    file << "// Made by DrawPicture from " << std::filesystem::path(in).filename().string()
         << "; do not edit.\n#include <cstddef>\n\nnamespace QvLumivue {\n"
         << "extern const unsigned char " << symbol << "[];\nextern const std::size_t " << symbol << "Size;\n"
         << "const unsigned char " << symbol << "[] = {";
    for (std::size_t i = 0; i < png.size(); ++i) file << (i % 16 ? "" : "\n    ") << static_cast<int>(png[i]) << ",";
    file << "\n};\nconst std::size_t " << symbol << "Size = sizeof " << symbol << ";\n} // namespace QvLumivue\n";
    return file.good() ? 0 : 1;
}

int PictureFile(bool icon, const char* out, const char* sideList, const std::vector<const char*>& drawings)
{
    const std::vector<Size> sizes = Sizes(sideList, drawings.front());
    if (sizes.empty() || (!icon && sizes.size() != 1)) return Refused("give one side for a PNG, one or more for an icon");
    if (!icon) {
        Bytes png;
        return DrawPng(drawings, sizes[0].width, sizes[0].height, png) && WriteFile(out, png) ? 0 : 1;
    }
    Bytes directory, pictures;
    for (const Size size : sizes) {
        const int side = size.width;
        if (side != size.height || side > 256) return Refused("an icon's pictures are squares of 1 to 256 pixels");
        Surface surface;
        if (!Draw(drawings, side, side, surface)) return 1;
        const Bytes picture = IconBitmap(surface.surface);
        // Width and height 0 mean 256.
        Put(directory, side % 256, 1), Put(directory, side % 256, 1), Put(directory, 0, 2), Put(directory, 1, 2);
        Put(directory, 32, 2), Put(directory, static_cast<std::uint32_t>(picture.size()), 4);
        Put(directory, static_cast<std::uint32_t>(6 + 16 * sizes.size() + pictures.size()), 4);
        pictures.insert(pictures.end(), picture.begin(), picture.end());
    }
    Bytes file;
    Put(file, 0, 2), Put(file, 1, 2), Put(file, static_cast<std::uint32_t>(sizes.size()), 2);
    file.insert(file.end(), directory.begin(), directory.end());
    file.insert(file.end(), pictures.begin(), pictures.end());
    return WriteFile(out, file) ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "embed" && argc == 5) return Embed(argv[2], argv[3], argv[4]);
    if ((mode == "png" || mode == "ico") && argc >= 5)
        return PictureFile(mode == "ico", argv[2], argv[3], std::vector<const char*>(argv + 4, argv + argc));
    std::fprintf(stderr, "usage: DrawPicture embed <out.cpp> <symbol> <in.svg>\n"
                         "       DrawPicture png <out.png> <side> <in.svg>...\n"
                         "       DrawPicture ico <out.ico> <side>[,<side>...] <in.svg>...\n");
    return 2;
}
