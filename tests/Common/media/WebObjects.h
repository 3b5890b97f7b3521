// Slide objects with browser content, placed as the layout places them, for
// the tests of the web hosts and the factory's browser cache.
#pragma once

#include "Lib/logic/Values.h"
#include "Lib/model/ContentObjects.h"
#include "ObjectTestSupport.h"

#include <memory>

namespace QvTest {

struct WebObjectFields {
    const wchar_t* url = L"http://127.0.0.1/page.html"; // null: browser content without a source
    const wchar_t* name = L"web";
    bool global = false;
    int refreshSeconds = 0;
    RECT rect{100, 50, 200, 110};
};

inline std::unique_ptr<QvCommon::Object> WebObject(const WebObjectFields& fields)
{
    auto content = std::make_shared<QvLib::ContentObjectBrowser>();
    if (fields.url) content->SetSource(std::make_shared<QvLib::Text>(CStringW(fields.url)));
    content->SetGlobal(fields.global);
    content->SetRefreshTime(fields.refreshSeconds);
    auto object = std::make_unique<QvCommon::Object>();
    object->SetName(CStringW(fields.name));
    object->SetBrowserPart(std::make_unique<BrowserPart>(content));
    Place(*object, fields.rect.left, fields.rect.top, fields.rect.right, fields.rect.bottom);
    return object;
}

} // namespace QvTest
