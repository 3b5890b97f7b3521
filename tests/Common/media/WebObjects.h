// Slide objects with browser content, placed as the layout places them, for
// the tests of the web hosts and the factory's browser cache.
#pragma once

#include "Lib/logic/Values.h"
#include "Lib/model/ContentObjects.h"
#include "ObjectTestSupport.h"

#include <memory>

namespace QvTest {

struct WebObjectSpec {
    const wchar_t* url = L"http://127.0.0.1/page.html"; // null: browser content without a source
    const wchar_t* name = L"web";
    bool global = false;
    int refreshSeconds = 0;
    RECT rect{100, 50, 200, 110};
};

inline std::unique_ptr<QvCommon::Object> WebObject(const WebObjectSpec& spec)
{
    auto content = std::make_shared<QvLib::ContentObjectBrowser>();
    if (spec.url) content->SetSource(std::make_shared<QvLib::Text>(CStringW(spec.url)));
    content->SetGlobal(spec.global);
    content->SetRefreshTime(spec.refreshSeconds);
    auto object = std::make_unique<QvCommon::Object>();
    object->SetName(CStringW(spec.name));
    object->SetBrowserPart(std::make_unique<BrowserPart>(content));
    Place(*object, spec.rect.left, spec.rect.top, spec.rect.right, spec.rect.bottom);
    return object;
}

} // namespace QvTest
