#include "Platform/Gfx/TextFactory.h"

#include "support/TestEnvironment.h"
#include "support/TextFonts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace QvGfx;
namespace fs = std::filesystem;

namespace {

// Enumerates the files of a list, skipping those that cannot be referenced.
class ListLoader : public IFontCollectionLoader, public IFontFileEnumerator {
public:
    explicit ListLoader(std::vector<fs::path> files) : m_files(std::move(files)) {}

    HRESULT CreateEnumeratorFromKey(TextFactory* factory, const void*, UINT,
                                    std::shared_ptr<IFontFileEnumerator>* enumerator) override
    {
        m_factory = factory;
        *enumerator = std::shared_ptr<IFontFileEnumerator>(std::shared_ptr<void>(), this);
        return S_OK;
    }
    HRESULT MoveNext(BOOL* hasCurrentFile) override
    {
        m_current.reset();
        while (!m_current && m_next < m_files.size())
            m_factory->CreateFontFileReference(m_files[m_next++].wstring().c_str(), &m_current);
        *hasCurrentFile = m_current != nullptr;
        return S_OK;
    }
    HRESULT GetCurrentFontFile(std::shared_ptr<FontFile>* file) override
    {
        *file = m_current;
        return S_OK;
    }

private:
    std::vector<fs::path> m_files;
    std::size_t m_next = 0;
    TextFactory* m_factory = nullptr;
    std::shared_ptr<FontFile> m_current;
};

class CustomFontCollectionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!QvTest::HasLiberationFonts()) GTEST_SKIP() << "fonts-liberation2 is missing";
        QvTest::ScopedEnv fonts("FONTCONFIG_FILE", QvTest::LiberationFontConfig().string());
        ASSERT_EQ(TextFactory::Create(&factory), S_OK);
    }

    std::shared_ptr<FontCollection> Collection(std::vector<fs::path> files)
    {
        ListLoader loader(std::move(files));
        const UINT key = 0;
        std::shared_ptr<FontCollection> collection;
        EXPECT_EQ(factory->CreateCustomFontCollection(&loader, &key, sizeof key, &collection), S_OK);
        return collection;
    }
    float Width(const std::wstring& text, std::shared_ptr<FontCollection> collection, int weight)
    {
        std::shared_ptr<TextFormat> format;
        EXPECT_EQ(factory->CreateTextFormat(L"Liberation Sans", std::move(collection), weight,
                                            DWRITE_FONT_STYLE_NORMAL, 30, L"en-us", &format),
                  S_OK);
        std::shared_ptr<TextLayout> layout;
        EXPECT_EQ(factory->CreateTextLayout(text, *format, 2000, 100, &layout), S_OK);
        DWRITE_TEXT_METRICS metrics;
        EXPECT_EQ(layout->GetMetrics(&metrics), S_OK);
        return metrics.width;
    }
    static std::vector<std::wstring> Families(const FontCollection& collection)
    {
        std::vector<std::wstring> names;
        for (UINT i = 0; i < collection.GetFontFamilyCount(); ++i) names.push_back(collection.GetFamilyName(i));
        return names;
    }

    QvTest::TempDir folder;
    std::shared_ptr<TextFactory> factory;
};

TEST_F(CustomFontCollectionTest, FamiliesOfTheFilesThatHoldFaces)
{
    const fs::path notFont = folder / "notes.ttf";
    QvTest::WriteFile(notFont, "this is not a font");
    struct Case {
        std::vector<fs::path> files;
        std::vector<std::wstring> families;
    };
    const fs::path fonts = QvTest::LiberationFolder();
    const Case cases[] = {
        {{}, {}},
        {{notFont}, {}},
        {{folder / "missing.ttf", notFont, fonts / "LiberationSerif-Regular.ttf"}, {L"Liberation Serif"}},
        {{fonts / "LiberationMono-Regular.ttf", fonts / "LiberationMono-Bold.ttf"}, {L"Liberation Mono"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.files.size());
        const auto collection = Collection(c.files);
        ASSERT_TRUE(collection);
        EXPECT_EQ(Families(*collection), c.families);
        UINT index = 0;
        BOOL exists = FALSE;
        for (const std::wstring& family : c.families) {
            ASSERT_EQ(collection->FindFamilyName(family.c_str(), &index, &exists), S_OK);
            EXPECT_TRUE(exists);
        }
        ASSERT_EQ(collection->FindFamilyName(L"Liberation Sans", &index, &exists), S_OK);
        EXPECT_FALSE(exists) << "a system family is not in the channel's collection";
    }
}

// The channel brings only the bold face of a family the system also has: a
// regular text asked of the channel's collection still takes the channel's
// face, where fontconfig alone would prefer the system's regular one.
TEST_F(CustomFontCollectionTest, ChannelFamilyWinsOverTheSystemFamily)
{
    const fs::path bold = folder / "channel-bold.ttf";
    fs::copy_file(QvTest::LiberationFolder() / "LiberationSans-Bold.ttf", bold);
    const std::wstring text = L"Hello wonderful world";
    const float regular = Width(text, nullptr, DWRITE_FONT_WEIGHT_NORMAL);
    const float systemBold = Width(text, nullptr, DWRITE_FONT_WEIGHT_BOLD);
    ASSERT_GT(systemBold, regular * 1.05f);

    const auto channel = Collection({bold});
    EXPECT_FLOAT_EQ(Width(text, channel, DWRITE_FONT_WEIGHT_NORMAL), systemBold);
    EXPECT_FLOAT_EQ(Width(text, nullptr, DWRITE_FONT_WEIGHT_NORMAL), regular) << "the system family is unchanged";
}

} // namespace
