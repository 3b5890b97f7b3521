// config.json, the cloud edition's base settings in place of the ini
// sections: one JSON object whose members "orvex", "general", "player",
// "screensaver", "logging" and "alert_levels" fill the cloud settings, the
// general settings, the base player-section and screen-saver records, the
// base log mask and the base alert levels. Members are matched by exact name
// in document order (a repeated member leaves its last value); other members
// and members of an unexpected kind are passed over.
//
// Kinds: a string; a flag that is true only for JSON true but always set
// ("boolean-true"); a JSON boolean (other kinds passed over); an integer,
// taken only when the value is a JSON integer within 32 bits (fractions and
// larger numbers are passed over); an unsigned within 32 bits.
//
// The file may be UTF-8, UTF-16 or UTF-32 (a byte-order mark, else the
// pattern of zero bytes in its first four bytes decides, UTF-8 otherwise); it
// is held as UTF-8 and written back as compact UTF-8 without a byte-order
// mark. The document holds the installation's credential key: no text of the
// file is ever written to the log.
#pragma once

#include "Utils/PlayerSettingsManager.h"

#include <string>

namespace QvUtils {

// Reads the file into the records. A file that cannot be opened is logged
// ("Can't open config file <path>") and leaves every record as it was; a file
// that is not a JSON object is passed over silently. False (the callers do
// not use the answer).
bool ReadConfigJson(const std::wstring& path, const CloudBaseRecords& records);

// Writes the player window back into the "player" object: "show_toolbar",
// "window_style" and the "x", "y", "width" and "height" of "position", each
// only where the file has the member and the record's value is set and
// differs from it. Members the file lacks are not added. The file is
// rewritten (atomically) only when a value changed, so an unchanged window
// leaves it byte for byte as it was. False when the file cannot be opened
// (it is never created) or the rewrite fails (the old file then stays).
bool UpdatePlayerObjectInConfigJson(const std::wstring& path, const PlayerSectionRecord& record);

} // namespace QvUtils
