/*
 * Keeps one string table per module instance in a single process-wide map, guarded by one mutex.
 * RegisterStringTable adds or overwrites entries and UnregisterStringTable drops a whole module.
 * Both LoadString forms look strings up through WithString, which runs its callback while the lock
 * is held. The wide form with bufferMax 0 hands out a pointer into the stored string, so that
 * pointer dies when the id is re-registered or the module is removed.
 */
#include "Platform/Win/Resources.h"

#include "Platform/Win/Encoding.h"
#include "Platform/Win/Error.h"
#include "Platform/Win/Format.h"

#include <cstring>
#include <cwchar>
#include <map>
#include <mutex>
#include <string>

namespace {

struct StringTables {
    std::mutex mutex;
    std::map<HINSTANCE, std::map<UINT, std::wstring>> modules;
};

StringTables& Tables()
{
    // A function-local static is built on first use, so the tables exist before any caller
    // registers or loads.
    static StringTables tables;
    return tables;
}

// Runs use(text) on the string under the lock; false (and the last error)
// when it is missing or empty.
template <class Use> bool WithString(HINSTANCE instance, UINT id, Use use)
{
    auto& tables = Tables();
    std::lock_guard lock(tables.mutex);
    const auto module = tables.modules.find(instance);
    if (module != tables.modules.end()) {
        const auto entry = module->second.find(id);
        // A null text is registered as an empty string, so it is reported as missing here too.
        if (entry != module->second.end() && !entry->second.empty()) {
            use(entry->second);
            return true;
        }
    }
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return false;
}

} // namespace

namespace QvPlatform {

void RegisterStringTable(HINSTANCE module, std::span<const StringResource> strings)
{
    auto& tables = Tables();
    std::lock_guard lock(tables.mutex);
    // operator[] creates an empty table for a new module, even when strings is empty.
    auto& table = tables.modules[module];
    for (const StringResource& s : strings)
        table[s.id] = s.text ? s.text : L"";
}

void UnregisterStringTable(HINSTANCE module)
{
    auto& tables = Tables();
    std::lock_guard lock(tables.mutex);
    tables.modules.erase(module);
}

} // namespace QvPlatform

int LoadStringW(HINSTANCE instance, UINT id, LPWSTR buffer, int bufferMax)
{
    if (!buffer || bufferMax < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    int copied = 0;
    const bool found = WithString(instance, id, [&](const std::wstring& text) {
        // Only the wide form accepts bufferMax 0; LoadStringA rejects it at its own check.
        if (bufferMax == 0) {
            // The caller asked for the string in place.
            *reinterpret_cast<const wchar_t**>(buffer) = text.c_str();
            copied = static_cast<int>(text.size());
            return;
        }
        QvPlatform::fmt::CopyToBuffer(buffer, static_cast<std::size_t>(bufferMax), text);
        // The result is counted from the buffer, so it is the length after any cut: "Hello" with
        // bufferMax 4 gives "Hel" and 3.
        copied = static_cast<int>(std::wcslen(buffer));
    });
    // In pointer mode the buffer is left untouched on failure.
    if (!found && bufferMax > 0) buffer[0] = 0;
    return copied;
}

int LoadStringA(HINSTANCE instance, UINT id, LPSTR buffer, int bufferMax)
{
    if (!buffer || bufferMax <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Cleared first, so a failed lookup still leaves an empty, terminated string.
    buffer[0] = 0;
    std::string text;
    if (!WithString(instance, id, [&](const std::wstring& wide) { text = QvPlatform::WideToUtf8(wide); })) return 0;
    QvPlatform::fmt::CopyToBuffer(buffer, static_cast<std::size_t>(bufferMax), text);
    // The count is in UTF-8 bytes, not characters.
    return static_cast<int>(std::strlen(buffer));
}
