/*
 * Implements the state every web host shares: the slide object held by a weak reference, the URL,
 * id and refresh interval read from its browser content, its pixel rectangle and the refresh
 * clock. The constructor and SetObject both go through ReadContent. The derived hosts call Object,
 * PixelRect and RefreshDue from their operations.
 */
#include "Common/media/BrowserWindowBase.h"

#include "Lib/model/ContentObjects.h"
#include "Lib/model/ObjectBase.h"
#include "Platform/Time/Time.h"

#include <algorithm>
#include <limits>

namespace QvCommon {

BrowserWindowBase::BrowserWindowBase(ObjectBase* object) : m_lastRefresh(GetTickCount64())
{
    SetObject(object);
}

void BrowserWindowBase::SetObject(ObjectBase* object)
{
    // A null object leaves an empty weak reference, so Object returns null from then on.
    m_object = object ? object->WeakRef() : std::weak_ptr<ObjectBase>();
    ReadContent();
}

void BrowserWindowBase::ReadContent()
{
    const ObjectBase* object = Object();
    if (!object) {
        m_global = false;
        return;
    }
    m_global = object->IsGlobal();
    const BrowserPart* part = object->GetBrowserPart();
    const auto content = part ? part->GetContent() : nullptr;
    // Without a browser part or content the URL, id and interval keep their earlier values; an
    // empty content updates only the interval.
    if (!content) return;
    // Seconds to milliseconds; a time too long for the counter never comes.
    const std::int64_t interval = std::int64_t{content->GetRefreshTime()} * 1000;
    // Clamped into 32 bits: 3000000 seconds gives 3000000000 ms, which becomes 2147483647; a
    // negative time stays negative and RefreshDue treats it as never.
    m_refreshInterval = static_cast<std::int32_t>(
        std::clamp<std::int64_t>(interval, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
    if (content->IsEmpty()) return;
    m_url = std::wstring(content->GetSourceText().GetString());
    if (m_global) m_id = std::wstring(object->GetName().GetString()) + m_url;
}

ObjectBase* BrowserWindowBase::Object() const { return m_object.lock().get(); }

RECT BrowserWindowBase::PixelRect() const
{
    int x = 0, y = 0, width = 0, height = 0;
    if (const ObjectBase* object = Object()) object->GetPosition(&x, &y, &width, &height);
    // From position and size to edges: x 10, y 20, width 300, height 200 give {10, 20, 310, 220}.
    return RECT{x, y, x + width, y + height};
}

bool BrowserWindowBase::RefreshDue(bool hasPage)
{
    if (m_refreshInterval <= 0 || !hasPage) return false;
    const ULONGLONG now = GetTickCount64();
    // Strictly more than the interval: with 5000 ms and a last refresh at tick 1000, tick 6000 is
    // not due and tick 6001 is.
    if (now - m_lastRefresh <= static_cast<ULONGLONG>(m_refreshInterval)) return false;
    m_lastRefresh = now;
    return true;
}

} // namespace QvCommon
