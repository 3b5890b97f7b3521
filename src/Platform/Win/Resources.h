// String resources. A module's string table is registered under its module
// instance at start-up (there are no resource sections here); LoadString
// then answers with the Windows contract. Tables are looked up by the exact
// instance handle the caller passes, so a program registers its strings under
// the instance it hands to its windows and dialogs.
#pragma once

#include "Platform/Win/WinTypes.h"

#include <span>
#include <string_view>

namespace QvPlatform {

struct StringResource {
    UINT id;
    const wchar_t* text;
};

// Adds the strings to the module's table; an id already present gets the new
// text (pointers handed out for it earlier become invalid). Thread-safe.
void RegisterStringTable(HINSTANCE module, std::span<const StringResource> strings);
// Removes the module's table, as when the module is unloaded.
void UnregisterStringTable(HINSTANCE module);

} // namespace QvPlatform

// Copies the string into buffer, at most bufferMax - 1 characters, always
// terminated; returns the characters copied. With bufferMax 0 the wide form
// stores in *(const wchar_t**)buffer a read-only pointer to the string itself
// and returns its length. 0 (with ERROR_RESOURCE_NAME_NOT_FOUND) when the
// module has no such string; an empty string counts as missing, as on Windows.
// The narrow form is UTF-8 and never cuts a sequence.
int LoadStringW(HINSTANCE instance, UINT id, LPWSTR buffer, int bufferMax);
int LoadStringA(HINSTANCE instance, UINT id, LPSTR buffer, int bufferMax);
