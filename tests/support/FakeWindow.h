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

} // namespace QvTest
