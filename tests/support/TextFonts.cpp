/*
 * Gives the fixed Liberation font folder and a fontconfig file, written once into Home(), whose
 * only font folder is that one.
 */
#include "support/TextFonts.h"

#include "support/TestEnvironment.h"

namespace QvTest {

const std::filesystem::path& LiberationFolder()
{
    static const std::filesystem::path folder = "/usr/share/fonts/truetype/liberation2";
    return folder;
}

const std::filesystem::path& LiberationFontConfig()
{
    // Built on the first call only, so that call must come after main has set Home(); the cache
    // folder keeps fontconfig's cache inside the test home.
    static const std::filesystem::path config = [] {
        const std::filesystem::path folder = Home() / "fontconfig";
        std::filesystem::create_directories(folder);
        const std::filesystem::path file = folder / "fonts.conf";
        WriteFile(file, "<?xml version=\"1.0\"?>\n<fontconfig>\n  <dir>" + LiberationFolder().string() +
                            "</dir>\n  <cachedir>" + (folder / "cache").string() + "</cachedir>\n</fontconfig>\n");
        return file;
    }();
    return config;
}

bool HasLiberationFonts() { return std::filesystem::exists(LiberationFolder() / "LiberationSans-Regular.ttf"); }

} // namespace QvTest
