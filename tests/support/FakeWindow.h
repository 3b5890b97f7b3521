// A window for tests of code written against the window object model: it
// holds a text, a screen rectangle and children by id, and nothing else.
#pragma once

#include "Platform/Win/Window.h"

#include <map>
#include <memory>
#include <string>

namespace QvTest {

class FakeWindow : public HWND__ {
public:
    explicit FakeWindow(RECT rect = {0, 0, 0, 0}, std::wstring text = {}) : m_rect(rect), m_text(std::move(text)) {}

    std::wstring GetText() const override { return m_text; }
    bool SetText(std::wstring_view text) override
    {
        m_text = text;
        return true;
    }
    RECT GetScreenRect() const override { return m_rect; }
    HWND GetChild(int id) const override
    {
        const auto it = m_children.find(id);
        return it == m_children.end() ? nullptr : it->second.get();
    }

    // Adds (or replaces) the child with the id and returns it.
    FakeWindow& AddChild(int id, RECT rect = {0, 0, 0, 0}, std::wstring text = {})
    {
        auto& child = m_children[id];
        child = std::make_unique<FakeWindow>(rect, std::move(text));
        return *child;
    }

    const std::wstring& text() const { return m_text; }

private:
    RECT m_rect;
    std::wstring m_text;
    std::map<int, std::unique_ptr<FakeWindow>> m_children;
};

// A fake window made by CreateWindowExW, so that it is live (IsWindow,
// QvPlatform::WithLiveWindow) until destroyed; of a class whose procedure is
// DefWindowProcW.
class LiveFakeWindow {
public:
    explicit LiveFakeWindow(RECT screen)
    {
        static const WNDCLASSW kClass{0, DefWindowProcW, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr,
                                      L"QvTestLiveFakeWindow"};
        static const ATOM registered = RegisterClassW(&kClass);
        (void)registered;
        QvPlatform::SetWindowFactory([screen](const CREATESTRUCTW&) { return std::make_unique<FakeWindow>(screen); });
        m_window = CreateWindowExW(0, kClass.lpszClassName, L"", 0, screen.left, screen.top, screen.right - screen.left,
                                   screen.bottom - screen.top, nullptr, nullptr, nullptr, nullptr);
        QvPlatform::SetWindowFactory({});
    }
    ~LiveFakeWindow() { Destroy(); }
    LiveFakeWindow(const LiveFakeWindow&) = delete;
    LiveFakeWindow& operator=(const LiveFakeWindow&) = delete;

    HWND Get() const { return m_window; }
    void Destroy()
    {
        if (IsWindow(m_window)) DestroyWindow(m_window);
    }

private:
    HWND m_window = nullptr;
};

} // namespace QvTest
