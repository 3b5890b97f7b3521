// The fixed fonts of text tests: fontconfig sees only the Liberation fonts
// (fonts-liberation2), through a configuration file of the test process.
#pragma once

#include <filesystem>

namespace QvTest {

// The folder of the Liberation fonts.
const std::filesystem::path& LiberationFolder();
// A fontconfig configuration (for FONTCONFIG_FILE) whose only font folder is
// LiberationFolder(), with its cache in the test's QV_HOME; made once.
const std::filesystem::path& LiberationFontConfig();
// Whether the Liberation fonts are installed.
bool HasLiberationFonts();

} // namespace QvTest
