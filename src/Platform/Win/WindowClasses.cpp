// Window classes, the creation and destruction of windows and the registry
// of the windows that exist. An HWND is the address of its object, so the
// registry is what tells a live window from a stale handle.
#include "Platform/Win/CString.h"
#include "Platform/Win/Error.h"
#include "Platform/Win/MessageQueue.h"
#include "Platform/Win/Messages.h"

#include <mutex>
#include <unordered_map>
#include <vector>

namespace {

// A registered class; FindClass skips a slot whose name was cleared by UnregisterClassW, so that
// name can be registered again under a new atom.
struct WindowClass {
    std::wstring name;
    WNDPROC procedure;
};

// The registry owns the object and keeps the class name the window was created with (empty for an
// adopted window). destroying is set once DestroyWindow begins, so a nested call returns early.
struct LiveWindow {
    std::unique_ptr<HWND__> object;
    std::wstring className;
    bool destroying = false;
};

// Members are read and written only under lock; in this file messages go out only after the lock
// is released.
struct WindowRegistry {
    std::mutex lock;
    std::vector<WindowClass> classes; // an atom is the index plus one
    std::unordered_map<HWND, LiveWindow> windows;
    QvPlatform::WindowFactory factory;
};

// A function-local static, built on first use whatever order static initializers run in.
WindowRegistry& Registry()
{
    static WindowRegistry registry;
    return registry;
}

// A linear search that ignores case; cleared slots never match, and RegisterClassW rejects an
// empty name.
std::vector<WindowClass>::iterator FindClass(WindowRegistry& registry, std::wstring_view name)
{
    return std::find_if(registry.classes.begin(), registry.classes.end(), [&](const WindowClass& c) {
        return !c.name.empty() && QvPlatform::CompareNoCase(c.name, name) == 0;
    });
}

// A window that only receives messages.
class MessageOnlyWindow final : public HWND__ {
public:
    // The window name becomes the text; the rectangle is all zero as there is no display.
    explicit MessageOnlyWindow(std::wstring text) : m_text(std::move(text)) {}

    std::wstring GetText() const override { return m_text; }
    bool SetText(std::wstring_view text) override
    {
        m_text = text;
        return true;
    }
    RECT GetScreenRect() const override { return RECT{0, 0, 0, 0}; }
    HWND GetChild(int) const override { return nullptr; }

private:
    std::wstring m_text;
};

// Takes the window out of the registry, drops what its queue holds for it
// and frees it.
void Release(HWND window)
{
    // The object is moved out under the lock, and its queue forgets the window after the lock is
    // released; the object is freed when this local goes out of scope. An unknown handle makes the
    // call do nothing.
    std::unique_ptr<HWND__> object;
    {
        WindowRegistry& registry = Registry();
        std::lock_guard lock(registry.lock);
        const auto it = registry.windows.find(window);
        if (it == registry.windows.end()) return;
        object = std::move(it->second.object);
        registry.windows.erase(it);
    }
    object->queue->Forget(window);
}

} // namespace

ATOM RegisterClassW(const WNDCLASSW* windowClass)
{
    // A class needs a procedure and a non-empty name.
    if (!windowClass || !windowClass->lpfnWndProc || !windowClass->lpszClassName || !*windowClass->lpszClassName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    WindowRegistry& registry = Registry();
    std::lock_guard lock(registry.lock);
    if (FindClass(registry, windowClass->lpszClassName) != registry.classes.end()) {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    // An unregistered class leaves its slot empty, so that atoms stay unique.
    registry.classes.push_back(WindowClass{windowClass->lpszClassName, windowClass->lpfnWndProc});
    // The atom is the new size: the first class gets 1, the third 3. Slots are never erased, so no
    // atom is reused.
    return static_cast<ATOM>(registry.classes.size());
}

BOOL UnregisterClassW(LPCWSTR className, HINSTANCE)
{
    WindowRegistry& registry = Registry();
    std::lock_guard lock(registry.lock);
    // A null name is treated like an unknown one.
    const auto it = className ? FindClass(registry, className) : registry.classes.end();
    if (it == registry.classes.end()) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return FALSE;
    }
    // Adopted windows carry an empty class name and so never match a registered name.
    for (const auto& [handle, live] : registry.windows) {
        if (live.className == it->name) {
            SetLastError(ERROR_CLASS_HAS_WINDOWS);
            return FALSE;
        }
    }
    // Clearing rather than erasing keeps the index, and so the atom, of every later class.
    it->name.clear();
    return TRUE;
}

HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID parameter)
{
    WindowRegistry& registry = Registry();
    // Copies are taken under the lock, so the lock is free while the factory runs and messages are
    // sent.
    WindowClass windowClass;
    QvPlatform::WindowFactory factory;
    {
        std::lock_guard lock(registry.lock);
        const auto it = className ? FindClass(registry, className) : registry.classes.end();
        if (it == registry.classes.end()) {
            SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
            return nullptr;
        }
        windowClass = *it;
        factory = registry.factory;
    }
    // CREATESTRUCTW holds cy before cx and y before x, so height and width come first.
    CREATESTRUCTW create{parameter, instance, menu,  parent, height, width, y, x, static_cast<LONG>(style),
                         windowName, className, exStyle};
    std::unique_ptr<HWND__> object;
    // A factory that returns null fails creation without setting an error here.
    if (parent == HWND_MESSAGE)
        object = std::make_unique<MessageOnlyWindow>(windowName ? windowName : L"");
    else if (factory)
        object = factory(create);
    else
        SetLastError(ERROR_NOT_SUPPORTED);
    if (!object) return nullptr;

    const HWND window = object.get();
    // Procedure and queue are set before the window is registered and gets its first message; the
    // calling thread's queue makes that thread the owner.
    object->procedure = windowClass.procedure;
    object->queue = QvPlatform::MessageQueue::OfCurrentThread();
    {
        std::lock_guard lock(registry.lock);
        registry.windows.emplace(window, LiveWindow{std::move(object), windowClass.name});
    }
    const auto createParameter = reinterpret_cast<LPARAM>(&create);
    // A refused window gets WM_NCDESTROY but no WM_DESTROY, and is released directly.
    if (!SendMessageW(window, WM_NCCREATE, 0, createParameter)) {
        SendMessageW(window, WM_NCDESTROY, 0, 0);
        Release(window);
        return nullptr;
    }
    // -1 goes through the full DestroyWindow, so WM_DESTROY and the children's destruction happen
    // too.
    if (SendMessageW(window, WM_CREATE, 0, createParameter) == -1) {
        DestroyWindow(window);
        return nullptr;
    }
    // Only this thread may destroy the window, so it cannot go meanwhile.
    if (IsWindow(window)) window->OnCreated(create);
    // The procedure may destroy the window from WM_CREATE or OnCreated; the caller then gets null.
    return IsWindow(window) ? window : nullptr;
}

BOOL DestroyWindow(HWND window)
{
    WindowRegistry& registry = Registry();
    {
        std::lock_guard lock(registry.lock);
        const auto it = registry.windows.find(window);
        if (it == registry.windows.end()) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        // The owner is the thread whose queue the window was given at creation or adoption.
        if (it->second.object->queue != QvPlatform::MessageQueue::OfCurrentThread()) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        // DestroyWindow from inside WM_DESTROY: the outer call finishes.
        if (it->second.destroying) return TRUE;
        // Set before WM_DESTROY is sent, so that a DestroyWindow from the procedure returns TRUE
        // at once.
        it->second.destroying = true;
    }
    SendMessageW(window, WM_DESTROY, 0, 0);
    // The children go after their parent heard WM_DESTROY and before it is
    // freed, as a child may use its parent to the end.
    std::vector<HWND> children;
    {
        std::lock_guard lock(registry.lock);
        // Children are collected under the lock and destroyed after it is released, as each
        // DestroyWindow takes the lock and sends messages.
        for (const auto& [handle, live] : registry.windows)
            if (live.object->Parent() == window) children.push_back(handle);
    }
    for (const HWND child : children) DestroyWindow(child);
    // WM_NCDESTROY is the last message before the window is released.
    SendMessageW(window, WM_NCDESTROY, 0, 0);
    Release(window);
    return TRUE;
}

BOOL IsWindow(HWND window)
{
    WindowRegistry& registry = Registry();
    std::lock_guard lock(registry.lock);
    return registry.windows.contains(window) ? TRUE : FALSE;
}

HWND GetParent(HWND window)
{
    HWND parent = nullptr;
    // Reads the parent under the registry lock; an unknown handle leaves null and sets
    // ERROR_INVALID_WINDOW_HANDLE.
    QvPlatform::WithLiveWindow(window, [&](HWND__& w) { parent = w.Parent(); });
    return parent;
}

LRESULT DefWindowProcW(HWND window, UINT message, WPARAM, LPARAM)
{
    switch (message) {
    case WM_NCCREATE: return TRUE;
    case WM_CLOSE: DestroyWindow(window); return 0;
    case WM_PAINT: ValidateRect(window, nullptr); return 0;
    default: return 0;
    }
}

namespace QvPlatform {

HWND AdoptWindow(std::unique_ptr<HWND__> window)
{
    const HWND handle = window.get();
    // The adopting thread's queue makes it the only thread allowed to destroy the window.
    window->queue = MessageQueue::OfCurrentThread();
    WindowRegistry& registry = Registry();
    std::lock_guard lock(registry.lock);
    registry.windows.emplace(handle, LiveWindow{std::move(window), std::wstring()});
    return handle;
}

std::wstring WindowClassName(HWND window)
{
    WindowRegistry& registry = Registry();
    std::lock_guard lock(registry.lock);
    const auto it = registry.windows.find(window);
    return it == registry.windows.end() ? std::wstring() : it->second.className;
}

void SetWindowFactory(WindowFactory factory)
{
    WindowRegistry& registry = Registry();
    std::lock_guard lock(registry.lock);
    // CreateWindowExW copies the factory on each call, so a change applies from the next creation.
    registry.factory = std::move(factory);
}

bool WithLiveWindow(HWND window, const std::function<void(HWND__& window)>& action)
{
    WindowRegistry& registry = Registry();
    // Holding the lock through action keeps Release from erasing the window meanwhile; action must
    // not call functions here that take the lock, as std::mutex is not recursive.
    std::lock_guard lock(registry.lock);
    const auto it = registry.windows.find(window);
    if (it == registry.windows.end()) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    action(*it->second.object);
    return true;
}

} // namespace QvPlatform
