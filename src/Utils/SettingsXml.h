// The reader of settings.xml, the per-player overrides a classic server
// hands out. The file is a root element holding section elements
// ("Installer", "General", "ScreenSaver", "Player",
// "OptimizeScreenSaverEffectiveness", "Logging", "AlertLevels"), each holding
// value elements with their value as text; names match exactly, and elements
// with other names are passed over at every level. Each section found gives
// one override block; a later element of the same section replaces what an
// earlier one gave. A value element is stored and marked set also when it has
// no text (the value form's default then). The player never writes the file.
//
// Value forms: bool (true when the text begins with 1, t, T, y or Y); int and
// uint (leading blanks, a sign, "0x" for hexadecimal; out-of-range values are
// clamped); int64 (read as 64 bits, then cut to the low 32 bits); text.
//
// The document is parsed without a DTD and without entities beyond the
// predefined ones and character references; nothing is fetched.
#pragma once

#include "Utils/SettingsRecords.h"

#include <string>

namespace pugi {
class xml_node;
}

namespace QvUtils {

class XmlSettingsParser {
public:
    explicit XmlSettingsParser(std::wstring path);

    // Loads the file and reads every section the root holds, in document
    // order. False for a missing, unreadable or malformed file; no override
    // exists then and nothing is logged.
    bool Parse();

    const XmlOverrides& GetOverrides() const { return m_overrides; }
    // Hands the blocks over; the parser holds none afterwards.
    XmlOverrides TakeOverrides() { return std::move(m_overrides); }

private:
    bool ReadInstaller(const pugi::xml_node& section);
    bool ReadGeneral(const pugi::xml_node& section);
    bool ReadScreenSaver(const pugi::xml_node& section);
    bool ReadPlayer(const pugi::xml_node& section);
    bool ReadPower(const pugi::xml_node& section);
    bool ReadLogging(const pugi::xml_node& section);
    bool ReadAlertLevels(const pugi::xml_node& section);
    bool ReadAlertLevel(const pugi::xml_node& element);
    bool ReadRestartTimes(const pugi::xml_node& element);

    std::wstring m_path;
    XmlOverrides m_overrides;
};

// settings.xml read whole: one override block per section it holds, none for
// a missing or malformed file.
XmlOverrides ReadSettingsXmlFile(const std::wstring& path);

} // namespace QvUtils
