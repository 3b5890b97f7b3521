// File references mapped to local files through the held relocator.
#include "Lib/logic/LocalPathRelocator.h"

#include "LogicTestSupport.h"

#include <gtest/gtest.h>

#include <map>

using namespace QvLib;

namespace {

// Maps the paths it knows; answers nothing for the others.
class MapRelocator : public IPathRelocator {
public:
    // Takes the path-to-path table by value and moves it into the member.
    explicit MapRelocator(std::map<std::wstring, std::wstring> map) : m_map(std::move(map)) {}
    CStringW RelocatePath(const CStringW& path) override
    {
        // Looks the path up by its exact wide text. A path not in the table gives an empty string,
        // which the test below expects to mean "cannot map".
        const auto found = m_map.find(std::wstring(path.GetString()));
        return found == m_map.end() ? CStringW() : CStringW(found->second);
    }
    CStringW RelocatePathVariant(const CStringW& path) override { return path; }

private:
    std::map<std::wstring, std::wstring> m_map;
};

} // namespace

TEST(LocalPathRelocator, AsksTheHeldRelocatorAndKeepsPathsItCannotMap)
{
    // A new instance holds no relocator, so the path comes back as given.
    LocalPathRelocator paths;
    EXPECT_EQ(paths.GetLocalPath(L"http://x/a.png"), CStringW(L"http://x/a.png"));

    paths.SetPathRelocator(std::make_shared<MapRelocator>(
        std::map<std::wstring, std::wstring>{{L"http://x/a.png", L"/var/cache/qv/a.png"}}));
    EXPECT_EQ(paths.GetLocalPath(L"http://x/a.png"), CStringW(L"/var/cache/qv/a.png"));
    // The relocator answers empty for a path it does not know, and the path given is kept.
    EXPECT_EQ(paths.GetLocalPath(L"b.png"), CStringW(L"b.png"));

    // Clearing the held relocator brings back the plain pass-through of a new instance.
    paths.SetPathRelocator(nullptr);
    EXPECT_EQ(paths.GetLocalPath(L"http://x/a.png"), CStringW(L"http://x/a.png"));
}
