// The common part of the web hosts of slide objects. A host shows the page
// of an object's browser content (BROWSER_URL, BROWSER_REFRESH_TIME,
// IS_GLOBAL) in a child window over the object's rectangle; the multimedia
// factory creates hosts, keeps them as shared pointers and drives them
// through the five operations.
//
// The slide object is held by a reference that expires with the object: a
// host outlives a re-read of the channel, and UpdatePosition or Refresh
// after it touch no freed object (a host without its object stays where it
// is). The URL is fixed at creation as far as the page goes: SetObject
// updates the fields, no host navigates again on it; the page changes only
// by the reloads of Refresh. UI thread only.
#pragma once

#include "Platform/Win/WinTypes.h"

#include <cstdint>
#include <memory>
#include <string>

namespace QvCommon {

class ObjectBase;

class BrowserWindowBase {
public:
    // Keeps the object, reads its content and takes the current tick count
    // as the last refresh.
    explicit BrowserWindowBase(ObjectBase* object);
    virtual ~BrowserWindowBase() = default;
    BrowserWindowBase(const BrowserWindowBase&) = delete;
    BrowserWindowBase& operator=(const BrowserWindowBase&) = delete;

    // Moves the window to the object's current pixel rectangle.
    virtual void UpdatePosition() = 0;
    // Hides the window (the host may first act on the page).
    virtual void HideBrowser() = 0;
    // Moves the window to the object's rectangle and shows it.
    virtual void ShowBrowser() = 0;
    // Lets the page rest while it is not shown.
    virtual void Suspend() = 0;
    // Reloads the page when its refresh interval has passed.
    virtual void Refresh() = 0;

    // Takes another object (null: none) and reads its content again.
    void SetObject(ObjectBase* object);
    // For a global object its name followed by the URL; else empty.
    const std::wstring& GetId() const { return m_id; }
    bool IsGlobal() const { return m_global; }
    const std::wstring& GetUrl() const { return m_url; }
    // Milliseconds; 0 never reloads.
    std::int32_t GetRefreshInterval() const { return m_refreshInterval; }
    ULONGLONG GetLastRefresh() const { return m_lastRefresh; }

protected:
    // The object while it exists; null without one or once the channel
    // dropped it.
    ObjectBase* Object() const;
    // The object's rectangle in the player window (left, top, right,
    // bottom); all 0 when its coordinates are incomplete.
    RECT PixelRect() const;
    // The time test of Refresh: false while the interval is 0 or less or the
    // host has no page yet; otherwise true when more milliseconds than the
    // interval have passed since the last refresh, which then becomes now.
    bool RefreshDue(bool hasPage);

private:
    void ReadContent();

    std::weak_ptr<ObjectBase> m_object;
    std::wstring m_url;
    ULONGLONG m_lastRefresh = 0;
    std::int32_t m_refreshInterval = 0;
    std::wstring m_id;
    bool m_global = false;
};

} // namespace QvCommon
