// Font files that a slide brings along (its design's FONTPATH list), made
// available to this process's text layout while the slide needs them.
//
// Fonts are added to fontconfig's application font set, which the text layer
// sees next to the system fonts. A web font (WOFF, WOFF2) is added in its
// unpacked form (FontFile.h), kept while it is registered. Registrations are counted per file, since
// several objects may share one font: a file stays available until every
// registration has been removed. Fontconfig cannot drop a single file from
// the application set, so removing the last registration of a file rebuilds
// the set from the files still registered.
#pragma once

#include "Platform/Win/WinTypes.h"

// The font is for this process only. Every font added here is: the flag is
// accepted for the callers' sake.
constexpr DWORD FR_PRIVATE = 0x10;

// Registers the font file (a path as the channel writes it: '\' or '/'
// separators, found without case). Returns the number of font faces the file
// holds, or 0 with the last error set (ERROR_FILE_NOT_FOUND for a file that
// does not exist, ERROR_INVALID_DATA for one fontconfig cannot read). A file
// registered again is counted and answers the same number. A web font that
// cannot be unpacked is ERROR_INVALID_DATA too.
int AddFontResourceExW(LPCWSTR name, DWORD flags, PVOID reserved);

// Takes one registration of the file back; its faces disappear with the last
// one. FALSE with ERROR_FILE_NOT_FOUND for a file that is not registered.
BOOL RemoveFontResourceExW(LPCWSTR name, DWORD flags, PVOID reserved);
