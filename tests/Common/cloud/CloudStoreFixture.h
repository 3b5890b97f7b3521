// A cloud edition's cache as the replicator leaves it, written directly: the
// slide document, the branding document, template archives holding a
// template.chn, and the map that records them, under a data folder of the
// test's own; and the settings that point the assembly at it.
#pragma once

#include "Common/cloud/CachedItemManager.h"
#include "Common/cloud/CloudChannel.h"
#include "Utils/PlayerSettingsManager.h"
#include "support/TestEnvironment.h"
#include "support/ZipFixture.h"

#include <filesystem>
#include <string>
#include <vector>

namespace QvTest {

// One slide: a declared title shown in white on a declared background colour, a picture
// of the template's own folder and one that tries to leave it, a text whose
// branch is the hyperlink variable, and a web picture when one is given.
inline std::string TemplateChannel(const std::string& colour = "20 40 90", const std::string& remotePicture = "")
{
    const std::string remote = remotePicture.empty() ? std::string()
                                                     : "  OBJECT_BEGIN\r\n"
                                                       "    BIMAGE \"" + remotePicture + "\"\r\n"
                                                       "    RECTANGLE \"remote\" 2000 0 3000 1000\r\n"
                                                       "  OBJECT_END\r\n";
    return "CHNL 1002\r\n"
           "SLIDE \"template\"\r\n"
           "BEGIN\r\n"
           "  ID 1\r\n"
           "  VAR_BEGIN\r\n"
           "    TEXT $title {\"Template title\"}\r\n"
           "    TEXT $hyperlink_url {\"\"}\r\n"
           "    COLOR $background {" + colour + "}\r\n"
           "  VAR_END\r\n"
           "  OBJECT_BEGIN\r\n"
           "    BIMAGE \"Media\\pic.png\"\r\n"
           "    RECTANGLE \"picture\" 0 0 1000 1000\r\n"
           "  OBJECT_END\r\n"
           "  OBJECT_BEGIN\r\n"
           "    BIMAGE \"..\\..\\outside.png\"\r\n"
           "    RECTANGLE \"escape\" 1000 0 2000 1000\r\n"
           "  OBJECT_END\r\n"
           "  OBJECT_BEGIN\r\n"
           "    COLOR 0 0 0 TYPE 7\r\n"
           "    FONT \"Liberation Sans\" 64\r\n"
           "    JUSTIFY CENTER VCENTER\r\n"
           "    APEN 255 255 255\r\n"
           "    EXTTEXT $title\r\n"
           "    BRANCH $hyperlink_url\r\n"
           "    RECTANGLE \"title\" 400 300 6000 1300\r\n"
           "  OBJECT_END\r\n"
           + remote +
           "  COLOR $background TYPE 0\r\n"
           "  SECONDS 6\r\n"
           "END\r\n";
}

class CloudStore {
public:
    static constexpr const wchar_t* kApi = L"https://api.example.test/acme/";

    CloudStore()
    {
        std::filesystem::create_directories(Store());
        settings.GetGeneralSettingsManager().SetDataFolder(folder.path().wstring());
        settings.GetOrvexSettings().SetApiUrl(kApi);
    }

    std::filesystem::path Store() const { return folder / "Store"; }
    Orvex::CachedItemManager Map() const { return Orvex::CachedItemManager(folder.path().wstring(), Store().wstring()); }

    // The slide document under the current address of the settings.
    void WriteThingies(const std::string& json, const std::string& name = "00000000-0000-4000-8000-000000000001.json")
    {
        WriteFile(Store() / name, json);
        Orvex::CachedItemManager map = Map();
        auto location = std::make_unique<Orvex::CachedLocation>();
        location->SetOriginalLocation(Orvex::ThingiesDocumentUrl(settings));
        location->SetCachedLocation((Store() / name).wstring());
        map.SetSlidesLocation(std::move(location));
        map.SaveMap();
    }
    void WriteBranding(const std::string& json)
    {
        const std::string name = "00000000-0000-4000-8000-000000000002.json";
        WriteFile(Store() / name, json);
        Orvex::CachedItemManager map = Map();
        auto location = std::make_unique<Orvex::CachedLocation>();
        location->SetOriginalLocation(Orvex::BrandingDocumentUrl(settings));
        location->SetCachedLocation((Store() / name).wstring());
        map.SetBrandingLocation(std::move(location));
        map.SaveMap();
    }
    // A template archive recorded for its address; the archive's path.
    std::filesystem::path WriteTemplate(const std::string& url, const std::string& name, const std::string& channel)
    {
        const std::filesystem::path archive = Store() / (name + ".zip");
        MakeZip(archive, {{"template.chn", channel}, {"Media/pic.png", "picture bytes"}});
        Orvex::CachedItemManager map = Map();
        auto item = std::make_unique<Orvex::CachedItem>();
        item->SetOriginalLocation(std::wstring(url.begin(), url.end()));
        item->SetCachedLocation(archive.wstring());
        map.AddTemplate(std::move(item));
        map.SaveMap();
        return archive;
    }

    TempDir folder;
    QvUtils::PlayerSettingsManager settings{(folder.path() / "Quorvan.ini").wstring()};
};

} // namespace QvTest
