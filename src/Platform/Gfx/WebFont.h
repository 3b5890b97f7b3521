// Font files in the web's wrappings, WOFF (tables compressed with zlib) and
// WOFF2 (brotli, with transformed glyph tables), unpacked to the plain sfnt
// form (TrueType, OpenType or a collection of them) that the text layer
// reads. Fontconfig lists a wrapped file through FreeType, but Pango's
// shaping reads the file itself and knows sfnt only, so a wrapped file handed
// on as it is draws with another face or with missing-glyph boxes.
//
// The bytes come from a channel, so they are outside input: every offset and
// length is checked against the file before anything is read at it, tables
// may neither overlap nor repeat a tag, a compressed table must inflate to
// exactly its declared length, and the wrapped file and its unpacked form are
// both capped in size. Anything wrong refuses the whole file, with a reason.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace QvGfx {

enum class FontWrapping {
    None,  // not a web font: handed on as it is
    Woff,  // "wOFF"
    Woff2, // "wOF2"
};

// From the file's first four bytes.
FontWrapping FontWrappingOf(std::string_view head);

// Caps against files made to exhaust the memory or the disk. The largest
// real fonts (CJK families) unpack to some 20 MiB.
constexpr std::size_t kMaxWrappedFontBytes = std::size_t{32} << 20;
constexpr std::size_t kMaxUnpackedFontBytes = std::size_t{64} << 20;

// The sfnt bytes of a WOFF or WOFF2 file, or nothing with *reason saying why
// (a file of another kind, a malformed one, one past the caps).
std::optional<std::string> UnpackWebFont(std::string_view data, std::string* reason);

} // namespace QvGfx
