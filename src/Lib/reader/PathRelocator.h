// Maps a file reference as a channel stores it (relative, absolute or a web
// address, written on the author's side) to the path the player must use,
// for a cached channel the file in the local cache.
//
// A reference is resolved once, when it enters the model: when the channel
// is read, or when a value is taken from a data feed. What is resolved is
// never passed through a relocator again, and the drawing side takes it as
// it is: a cache path is no reference of the channel, and relocating it
// again finds nothing (or, for a confined channel, refuses it).
#pragma once

#include "Platform/Win/CString.h"

#include <memory>

namespace QvLib {

class IPathRelocator {
public:
    // The path to use for a stored reference; an empty answer means none.
    virtual CStringW RelocatePath(const CStringW& path) = 0;
    // The form used for the sub-channel name of a placeholder slide: what
    // reading a channel takes as the channel's name.
    virtual CStringW RelocatePathVariant(const CStringW& path) = 0;
    // The relocator of the references that a document of the channel makes
    // (the pictures a data feed names, given as the channel wrote the feed's
    // name): they are relative to that document, as the content update
    // fetched them, and confined as the channel is. Null when they cannot be
    // resolved, so that they stay as the document gives them.
    virtual std::shared_ptr<IPathRelocator> ForDocument(const CStringW& document) = 0;
    virtual ~IPathRelocator() = default;
};

// A channel that came from a web or FTP server, the cloud or a template push
// may only name files inside its own folder or the cache, and web addresses;
// a channel opened from the local disk may name any local file.
enum class ReferenceScope { Local, Confined };

// What a relocator answers for a reference that a confined channel may not
// follow: not empty, so that no caller falls back to the reference itself,
// and a web address, so that it names no local file and relocates to itself.
inline constexpr wchar_t kRefusedReference[] = L"about:blank";

// True for a web address, which a confined channel may name as it stands: an
// http://, https:// or ftp:// address (without case), or a host name
// beginning "www." or "ftp." followed by '/' or the end, whose path has no
// ".." (taken for a path, it would climb out). Anything else is a path, other
// schemes included. IsUrlW keeps its broader rule for its own callers.
bool IsRemoteAddress(const CStringW& location);

// True for a channel location that is no local path: an address with any
// scheme but file:, or what the content update takes for a web host
// (IsUrlW). A channel read from there is confined; broader than
// IsRemoteAddress on purpose, so that whatever may have come from a server is.
bool IsServerLocation(const CStringW& location);

// Logs that a confined channel's reference is refused and gives kRefusedReference.
CStringW RefuseReference(const CStringW& reference);

// For a confined channel: a web address (IsRemoteAddress) unchanged; a
// relative reference as the file below folder (found without case) when it
// stays there; anything else, other schemes included, refused.
CStringW ConfineReference(const CStringW& folder, const CStringW& reference);

} // namespace QvLib
