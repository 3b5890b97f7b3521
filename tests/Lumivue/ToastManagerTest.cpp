// The toast document carries the slide name and texts through unharmed
// whatever they hold, and a click gives back exactly the slide name.
#include "Lumivue/ToastManager.h"

#include "Platform/Win/Encoding.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

namespace {

using QvLumivue::ToastManager;

std::string Utf8(const wchar_t* text)
{
    return QvPlatform::WideToUtf8(text);
}

// The text of an element, over the sections a "]]>" was split into.
std::string AllText(const pugi::xml_node& node)
{
    std::string text;
    for (pugi::xml_node part = node.first_child(); part; part = part.next_sibling()) text += part.value();
    return text;
}

TEST(ToastDocument, HoldsTheSlideTheTextsAndTheLogo)
{
    struct Case {
        const wchar_t* title;
        const wchar_t* body;
        const wchar_t* slide;
    } cases[] = {
        {L"Title", L"Body", L"Slide 1"},
        {L"A ]]> B", L"x]]>y]]>", L"Tom & <Jerry> \"q\""},
        {L"Ünïcødé 東京", L"", L"SlideName=inner"},
    };
    for (const Case& c : cases) {
        std::string xml;
        ASSERT_EQ(ToastManager::CreateToastXml(CStringW(c.title), CStringW(c.body), CStringW(c.slide),
                                               CStringW(L"/opt/quorvanta"), xml),
                  S_OK);
        EXPECT_EQ(xml.rfind("<?xml version=\"1.0\"?>\n<toast", 0), 0u) << xml;
        EXPECT_NE(xml.find("\n\t<visual>"), std::string::npos);
        pugi::xml_document document;
        ASSERT_TRUE(document.load_string(xml.c_str())) << xml;
        const pugi::xml_node toast = document.child("toast");
        EXPECT_EQ(toast.attribute("launch").value(), "SlideName=" + Utf8(c.slide));
        const pugi::xml_node binding = toast.child("visual").child("binding");
        EXPECT_STREQ(binding.attribute("template").value(), "ToastGeneric");
        const pugi::xml_node title = binding.child("text");
        EXPECT_EQ(AllText(title), Utf8(c.title));
        EXPECT_EQ(AllText(title.next_sibling("text")), Utf8(c.body));
        EXPECT_EQ(title.first_child().type(), pugi::node_cdata);
        const pugi::xml_node image = binding.child("image");
        EXPECT_STREQ(image.attribute("placement").value(), "appLogoOverride");
        EXPECT_STREQ(image.attribute("hint-crop").value(), "circle");
        EXPECT_STREQ(image.attribute("src").value(), "/opt/quorvanta/Resources/toast_logo.png");
        EXPECT_STREQ(image.first_attribute().name(), "placement");
        EXPECT_STREQ(image.last_attribute().name(), "src");
    }
}

TEST(ToastActivation, OnlyTheLeadingPrefixIsTakenAway)
{
    std::vector<CStringW> names;
    QvLumivue::SetToastActivationTarget([&names](const CStringW& name) { names.push_back(name); });
    const wchar_t* arguments[] = {L"SlideName=Intro", L"SlideName=A SlideName=B", L"Plain", L"", L"SlideName="};
    for (const wchar_t* argument : arguments)
        EXPECT_EQ(QvLumivue::CToastNotificationActivationCallback::Activate(CStringW(L"Quorvanta.Player"),
                                                                            CStringW(argument)),
                  S_OK);
    QvLumivue::SetToastActivationTarget(nullptr);
    EXPECT_EQ(names, (std::vector<CStringW>{CStringW(L"Intro"), CStringW(L"A SlideName=B"), CStringW(L"Plain"),
                                            CStringW(), CStringW()}));
}

} // namespace
