/*
 * Emulates the Windows registry functions over four hive files, one per predefined root, each
 * stored under RegistryFolder() and parsed through its own ParsedFileCache. A handle is a heap
 * OpenKey holding only a root index, a path of key names and the granted access. A mutex-guarded
 * set tells live handles from other values; predefined roots resolve without it. Every call reads
 * the hive again: reads through ReadKey under a shared lock, and changes through ChangeHive under
 * an exclusive one. A key removed under an open handle thus shows up as ERROR_KEY_DELETED on its
 * next use.
 */
#include "Platform/Profile/Registry.h"

#include "Platform/Files/LockedFile.h"
#include "Platform/Profile/ParsedFileCache.h"
#include "Platform/Profile/RegistryHive.h"
#include "Platform/Profile/TextBuffers.h"
#include "Platform/System/Folders.h"
#include "Platform/Win/Error.h"
#include "Platform/Win/FileTimeValue.h"

#include <array>
#include <cstring>
#include <mutex>
#include <sys/stat.h>
#include <unordered_set>

namespace QvPlatform {
namespace {

// Access bits tested by name in EffectiveAccess and DeleteKeyT next to the KEY_ masks.
constexpr REGSAM kDeleteAccess = 0x00010000;
constexpr REGSAM kGenericAll = 0x10000000, kGenericWrite = 0x40000000, kGenericRead = 0x80000000;
constexpr REGSAM kMaximumAllowed = 0x02000000;

// ---- the hives ---------------------------------------------------------------

struct Hive {
    const wchar_t* name;
    ParsedFileCache<RegistryHive> cache;
};

// root must be 0 to 3, as RootIndex gives, and this array's order must match the roots there. The
// array is built once, and each cache's parser is given its hive's name.
Hive& HiveAt(int root)
{
    static std::array<Hive, 4> hives = [] {
        auto make = [](const wchar_t* name) {
            return Hive{name, ParsedFileCache<RegistryHive>(
                                  [name](std::string_view bytes) { return RegistryHive::Parse(bytes, name); })};
        };
        return std::array<Hive, 4>{make(L"HKEY_CLASSES_ROOT"), make(L"HKEY_CURRENT_USER"), make(L"HKEY_LOCAL_MACHINE"),
                                   make(L"HKEY_USERS")};
    }();
    return hives[static_cast<std::size_t>(root)];
}

// e.g. root 1 gives RegistryFolder() + "/HKEY_CURRENT_USER.reg".
std::string HivePath(int root) { return RegistryFolder() + "/" + WideToUtf8(HiveAt(root).name) + ".reg"; }

// The root index of a predefined handle, or -1.
int RootIndex(HKEY key)
{
    const HKEY roots[] = {HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_USERS};
    for (int i = 0; i < 4; ++i)
        if (key == roots[i]) return i;
    return -1;
}

// Turns the thread's last error into a status, after calls that report their failure only through
// it.
LSTATUS LastErrorStatus() { return static_cast<LSTATUS>(GetLastError()); }

// The parsed hive and the file's modification time in nanoseconds, both taken while the shared
// lock was held.
struct HiveSnapshot {
    std::shared_ptr<const RegistryHive> hive;
    long long mtimeNs = 0;
};

// The hive as parsed, read under a shared lock; a missing hive is empty.
LSTATUS ReadHive(int root, HiveSnapshot& snap)
{
    // Values may be credentials: the hives are the user's alone, also where
    // the folder was made (or opened up) by someone else; a link or another
    // user's folder in its place is not read.
    if (!KeepFolderPrivate(RegistryFolder())) {
        SetLastError(ERROR_ACCESS_DENIED);
        return ERROR_ACCESS_DENIED;
    }
    const std::string path = HivePath(root);
    const auto file = LockedFile::Open(path, LockedFile::Mode::Shared);
    if (!file) return LastErrorStatus();
    snap.hive = HiveAt(root).cache.Load(path, *file);
    // Kept for EnumKeyT, which reports it as every subkey's last write time.
    snap.mtimeNs = file->stamp().mtimeNs;
    // A null hive from Load is a failure, its cause left in the last error.
    return snap.hive ? ERROR_SUCCESS : LastErrorStatus();
}

// Runs change(hive, changed) on the hive under an exclusive lock and writes
// the hive back when it changed and the change succeeded. Without mayCreate
// a missing hive is not made: change runs on an empty one and is dropped.
template <class Change> LSTATUS ChangeHive(int root, bool mayCreate, Change&& change)
{
    const std::string path = HivePath(root);
    bool changed = false;
    struct stat st {};
    // Without mayCreate a missing hive file is not created, so a delete on a hive that was never
    // written changes nothing on disk.
    if (!mayCreate && ::stat(path.c_str(), &st) != 0) {
        RegistryHive empty;
        return change(empty, changed);
    }
    // The folder is made private before anything is created in it.
    if (!EnsurePrivateFolder(RegistryFolder())) {
        SetLastError(ERROR_ACCESS_DENIED);
        return ERROR_ACCESS_DENIED;
    }
    // 0600 makes a new hive file readable and writable by its owner only.
    auto file = LockedFile::Open(path, LockedFile::Mode::Exclusive, 0600);
    if (!file) return LastErrorStatus();
    Hive& hive = HiveAt(root);
    LSTATUS status = ERROR_SUCCESS;
    const bool written = hive.cache.Rewrite(
        path, *file,
        [&](RegistryHive& edited) {
            // status is kept outside the edit because Rewrite reports only a bool; the edit asks
            // for a write only when change succeeded and set changed.
            status = change(edited, changed);
            return status == ERROR_SUCCESS && changed;
        },
        [&](const RegistryHive& edited) { return edited.Serialize(hive.name); });
    return written ? status : LastErrorStatus();
}

// ---- handles -----------------------------------------------------------------

struct KeyRef {
    int root = 0;
    std::vector<std::wstring> path;
    REGSAM access = 0;
};

// A type of its own, so every handle is an OpenKey pointer cast to HKEY.
struct OpenKey : KeyRef {};

std::mutex g_handlesMutex;
// Every open handle, added by NewHandle and removed by RegCloseKey, guarded by g_handlesMutex.
// Resolve looks a pointer up here before reading through it, so a closed or unknown value is
// refused.
std::unordered_set<const OpenKey*> g_handles;

// Drops the KEY_WOW64_RES bits and adds the specific rights for generic ones: GENERIC_READ adds
// KEY_READ, GENERIC_WRITE adds KEY_WRITE, and GENERIC_ALL or MAXIMUM_ALLOWED add KEY_ALL_ACCESS.
// Other requested bits are kept as given.
REGSAM EffectiveAccess(REGSAM access)
{
    REGSAM granted = access & ~(KEY_WOW64_RES);
    if (access & (kGenericAll | kMaximumAllowed)) granted |= KEY_ALL_ACCESS;
    if (access & kGenericRead) granted |= KEY_READ;
    if (access & kGenericWrite) granted |= KEY_WRITE;
    return granted;
}

// What a handle stands for; null for a handle that is not open.
std::optional<KeyRef> Resolve(HKEY key)
{
    // Predefined roots are never in the set; they grant full access with an empty path.
    if (const int root = RootIndex(key); root >= 0) return KeyRef{root, {}, KEY_ALL_ACCESS};
    std::lock_guard lock(g_handlesMutex);
    const auto* open = reinterpret_cast<const OpenKey*>(key);
    if (!g_handles.contains(open)) return std::nullopt;
    // A copy is returned, so callers keep using it after the lock is released, even if the handle
    // is closed meanwhile.
    return static_cast<const KeyRef&>(*open);
}

HKEY NewHandle(int root, std::vector<std::wstring> path, REGSAM access)
{
    // This object belongs to the handle until RegCloseKey deletes it.
    auto* open = new OpenKey{{root, std::move(path), EffectiveAccess(access)}};
    std::lock_guard lock(g_handlesMutex);
    g_handles.insert(open);
    return reinterpret_cast<HKEY>(open);
}

bool HasLineBreak(std::wstring_view s) { return s.find_first_of(L"\r\n") != std::wstring_view::npos; }

// "A\B\C" as names below the handle's key. Null or empty: the key itself. A
// leading '\' or an empty name inside is refused; one '\' at the end is not.
std::optional<std::vector<std::wstring>> SubkeyPath(const KeyRef& base, const std::optional<std::wstring>& subKey)
{
    // e.g. base path {"Software"} and "A\B\" give {"Software", "A", "B"}; "A\\B", "\A" or a lone
    // "\" give null, because a name between separators is empty.
    std::vector<std::wstring> path = base.path;
    if (!subKey || subKey->empty()) return path;
    std::wstring_view rest = *subKey;
    // rest is not empty here, since an empty subKey returned above.
    if (rest.back() == L'\\') rest.remove_suffix(1);
    for (std::size_t pos = 0;;) {
        const auto end = rest.find(L'\\', pos);
        const std::wstring_view name = rest.substr(pos, end == std::wstring_view::npos ? rest.npos : end - pos);
        if (name.empty()) return std::nullopt;
        path.emplace_back(name);
        if (end == std::wstring_view::npos) break;
        pos = end + 1;
    }
    return path;
}

// ---- data in both widths -----------------------------------------------------

template <class Ch> std::string DataOf(const RegValue& value)
{
    if (!IsRegistryStringType(value.type)) return value.data;
    if constexpr (sizeof(Ch) == 1) {
        return WideToUtf8(value.text);
    } else {
        std::string bytes(value.text.size() * sizeof(wchar_t), '\0');
        std::memcpy(bytes.data(), value.text.data(), bytes.size());
        return bytes;
    }
}

// The reverse of DataOf; a null data pointer reads as zero bytes. The W form keeps only whole
// characters: with a 2-byte wchar_t, 5 bytes give 2 characters.
template <class Ch> RegValue MakeValue(std::wstring name, DWORD type, const BYTE* data, DWORD size)
{
    RegValue value;
    value.name = std::move(name);
    value.type = type;
    const std::string_view bytes(reinterpret_cast<const char*>(data), data ? size : 0);
    if (!IsRegistryStringType(type)) {
        value.data = bytes;
    } else if constexpr (sizeof(Ch) == 1) {
        value.text = Utf8ToWide(bytes);
    } else {
        value.text.resize(bytes.size() / sizeof(wchar_t));
        std::memcpy(value.text.data(), bytes.data(), value.text.size() * sizeof(wchar_t));
    }
    return value;
}

// The Windows data contract: the type always, the size alone without a data
// buffer, ERROR_MORE_DATA and the needed size when it does not fit.
LSTATUS CopyData(const RegValue& value, const std::string& bytes, LPDWORD type, LPBYTE data, LPDWORD dataSize)
{
    if (type) *type = value.type;
    if (!dataSize) return ERROR_SUCCESS;
    const auto needed = static_cast<DWORD>(bytes.size());
    // With no data buffer *dataSize just receives the size, as a query. E.g. *dataSize 4 and
    // needed 10 gives 10 and ERROR_MORE_DATA, with nothing copied.
    if (data && *dataSize < needed) {
        *dataSize = needed;
        return ERROR_MORE_DATA;
    }
    if (data) std::memcpy(data, bytes.data(), bytes.size());
    *dataSize = needed;
    return ERROR_SUCCESS;
}

// Copies a name into a buffer of *size characters (terminator included);
// *size becomes the name's length.
template <class Ch> LSTATUS CopyName(std::wstring_view name, Ch* buffer, LPDWORD size)
{
    const auto text = Text::FromWide<Ch>(name);
    // The + 1 is the terminator: "Run" needs a *size of at least 4.
    if (text.size() + 1 > *size) return ERROR_MORE_DATA;
    std::copy(text.begin(), text.end(), buffer);
    buffer[text.size()] = 0;
    *size = static_cast<DWORD>(text.size());
    return ERROR_SUCCESS;
}

// ---- the functions, for both widths -------------------------------------------

template <class Ch> LSTATUS OpenKeyT(HKEY key, const Ch* subKey, REGSAM access, PHKEY result)
{
    // result is cleared first, so every failure below leaves a null handle.
    if (!result) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    const auto base = Resolve(key);
    if (!base) return ERROR_INVALID_HANDLE;
    const auto path = SubkeyPath(*base, Text::ToWide(subKey));
    if (!path) return ERROR_BAD_PATHNAME;
    HiveSnapshot snap;
    if (const LSTATUS rc = ReadHive(base->root, snap)) return rc;
    // A missing target is ERROR_FILE_NOT_FOUND while the base key still exists, and
    // ERROR_KEY_DELETED once the base key itself is gone.
    if (!snap.hive->Find(*path)) return snap.hive->Find(base->path) ? ERROR_FILE_NOT_FOUND : ERROR_KEY_DELETED;
    *result = NewHandle(base->root, *path, access);
    return ERROR_SUCCESS;
}

template <class Ch> LSTATUS CreateKeyT(HKEY key, const Ch* subKey, REGSAM access, PHKEY result, LPDWORD disposition)
{
    if (!result) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    const auto base = Resolve(key);
    if (!base) return ERROR_INVALID_HANDLE;
    const auto path = SubkeyPath(*base, Text::ToWide(subKey));
    if (!path) return ERROR_BAD_PATHNAME;
    // Names with CR or LF are refused before anything is read.
    for (const auto& name : *path)
        if (HasLineBreak(name)) return ERROR_INVALID_PARAMETER;

    HiveSnapshot snap;
    if (const LSTATUS rc = ReadHive(base->root, snap)) return rc;
    bool created = false;
    // The test uses the shared snapshot; only a missing key takes the exclusive lock, and
    // KEY_CREATE_SUB_KEY is needed only then.
    if (!snap.hive->Find(*path)) {
        if (!(base->access & KEY_CREATE_SUB_KEY)) return ERROR_ACCESS_DENIED;
        const LSTATUS rc = ChangeHive(base->root, true, [&](RegistryHive& hive, bool& changed) -> LSTATUS {
            // The hive can change between the snapshot and the lock, so the base key is checked
            // again. changed follows created, so the hive is written only when Create made a key.
            if (!hive.Find(base->path)) return ERROR_KEY_DELETED;
            hive.Create(*path, created);
            changed = created;
            return ERROR_SUCCESS;
        });
        if (rc != ERROR_SUCCESS) return rc;
    }
    if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    *result = NewHandle(base->root, *path, access);
    return ERROR_SUCCESS;
}

// Runs a read of one key through a handle that grants needed.
template <class Read> LSTATUS ReadKey(HKEY key, REGSAM needed, Read&& read)
{
    const auto ref = Resolve(key);
    if (!ref) return ERROR_INVALID_HANDLE;
    // Every bit of needed must be granted, not just one of them.
    if ((ref->access & needed) != needed) return ERROR_ACCESS_DENIED;
    HiveSnapshot snap;
    if (const LSTATUS rc = ReadHive(ref->root, snap)) return rc;
    const RegKeyNode* node = snap.hive->Find(ref->path);
    // The handle's key was removed after the handle was opened.
    if (!node) return ERROR_KEY_DELETED;
    return read(*node, snap);
}

// Runs a change of one key through a handle that grants needed.
template <class Change> LSTATUS ChangeKey(HKEY key, REGSAM needed, bool mayCreate, Change&& change)
{
    const auto ref = Resolve(key);
    if (!ref) return ERROR_INVALID_HANDLE;
    if ((ref->access & needed) != needed) return ERROR_ACCESS_DENIED;
    return ChangeHive(ref->root, mayCreate, [&](RegistryHive& hive, bool& changed) -> LSTATUS {
        RegKeyNode* node = hive.Find(ref->path);
        return node ? change(*node, changed) : ERROR_KEY_DELETED;
    });
}

template <class Ch> LSTATUS QueryValueT(HKEY key, const Ch* valueName, LPDWORD type, LPBYTE data, LPDWORD dataSize)
{
    // A data buffer without a size is refused; a null data pointer with a size is a size query.
    if (data && !dataSize) return ERROR_INVALID_PARAMETER;
    // A null value name is the empty name, the key's default value.
    const std::wstring name = Text::ToWide(valueName).value_or(std::wstring());
    return ReadKey(key, KEY_QUERY_VALUE, [&](const RegKeyNode& node, const HiveSnapshot&) -> LSTATUS {
        const RegValue* value = node.FindValue(name);
        if (!value) return ERROR_FILE_NOT_FOUND;
        return CopyData(*value, DataOf<Ch>(*value), type, data, dataSize);
    });
}

template <class Ch> LSTATUS SetValueT(HKEY key, const Ch* valueName, DWORD type, const BYTE* data, DWORD dataSize)
{
    // A nonzero size with null data is refused; null data with size 0 stores an empty value.
    if (!data && dataSize) return ERROR_NOACCESS;
    std::wstring name = Text::ToWide(valueName).value_or(std::wstring());
    if (HasLineBreak(name)) return ERROR_INVALID_PARAMETER;
    RegValue value = MakeValue<Ch>(std::move(name), type, data, dataSize);
    // mayCreate is true, so setting a value makes the hive file if it is missing; the hive is
    // written only when SetValue reports a change.
    return ChangeKey(key, KEY_SET_VALUE, true, [&](RegKeyNode& node, bool& changed) -> LSTATUS {
        changed = node.SetValue(std::move(value));
        return ERROR_SUCCESS;
    });
}

template <class Ch> LSTATUS DeleteValueT(HKEY key, const Ch* valueName)
{
    const std::wstring name = Text::ToWide(valueName).value_or(std::wstring());
    // mayCreate is false, so a delete never creates the hive file; a value that is not there gives
    // ERROR_FILE_NOT_FOUND and writes nothing.
    return ChangeKey(key, KEY_SET_VALUE, false, [&](RegKeyNode& node, bool& changed) -> LSTATUS {
        changed = node.DeleteValue(name);
        return changed ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
    });
}

template <class Ch> LSTATUS DeleteKeyT(HKEY key, const Ch* subKey)
{
    // Unlike open and create, a null subKey is refused here; an empty one names the handle's own
    // key.
    if (!subKey) return ERROR_INVALID_PARAMETER;
    const auto base = Resolve(key);
    if (!base) return ERROR_INVALID_HANDLE;
    const auto path = SubkeyPath(*base, Text::ToWide(subKey));
    if (!path) return ERROR_BAD_PATHNAME;
    // A root cannot go; a handle's own key only with DELETE access. Deleting a
    // subkey asks nothing of the parent handle, as on Windows.
    if (path->empty()) return ERROR_ACCESS_DENIED;
    // Equal length means the path names the handle's own key, since SubkeyPath only appends to the
    // base path.
    if (path->size() == base->path.size() && !(base->access & kDeleteAccess)) return ERROR_ACCESS_DENIED;
    return ChangeHive(base->root, false, [&](RegistryHive& hive, bool& changed) -> LSTATUS {
        const RegKeyNode* node = hive.Find(*path);
        if (!node) return hive.Find(base->path) ? ERROR_FILE_NOT_FOUND : ERROR_KEY_DELETED;
        // Only keys without subkeys are deleted; a tree must be removed from the leaves up.
        if (!node->subkeys.empty()) return ERROR_ACCESS_DENIED;
        // The path is not empty here, so dropping its last name gives the parent.
        const std::vector<std::wstring> parentPath(path->begin(), path->end() - 1);
        changed = hive.Find(parentPath)->DeleteSubkey(path->back());
        return ERROR_SUCCESS;
    });
}

template <class Ch>
LSTATUS EnumKeyT(HKEY key, DWORD index, Ch* name, LPDWORD nameSize, Ch* keyClass, LPDWORD classSize,
                 FILETIME* lastWriteTime)
{
    if (!name || !nameSize) return ERROR_INVALID_PARAMETER;
    return ReadKey(key, KEY_ENUMERATE_SUB_KEYS, [&](const RegKeyNode& node, const HiveSnapshot& snap) -> LSTATUS {
        // Subkeys are indexed in the node's order; an index past the end ends an enumeration.
        if (index >= node.subkeys.size()) return ERROR_NO_MORE_ITEMS;
        if (const LSTATUS rc = CopyName(node.subkeys[index].name, name, nameSize)) return rc;
        // Keys carry no class here: an empty one is written when a buffer is given.
        if (keyClass && classSize && *classSize > 0) keyClass[0] = 0;
        if (classSize) *classSize = 0;
        // Every subkey reports the hive file's modification time, split into whole seconds and the
        // nanoseconds left: 1500000000 ns gives 1 s and 500000000 ns.
        if (lastWriteTime)
            *lastWriteTime = ToFileTime(FileTimeFromUnix(snap.mtimeNs / 1000000000LL, snap.mtimeNs % 1000000000LL));
        return ERROR_SUCCESS;
    });
}

template <class Ch>
LSTATUS EnumValueT(HKEY key, DWORD index, Ch* name, LPDWORD nameSize, LPDWORD type, LPBYTE data, LPDWORD dataSize)
{
    if (!name || !nameSize || (data && !dataSize)) return ERROR_INVALID_PARAMETER;
    return ReadKey(key, KEY_QUERY_VALUE, [&](const RegKeyNode& node, const HiveSnapshot&) -> LSTATUS {
        // Values are indexed in the node's order; the name is copied first, so a name buffer that
        // is too small stops before any data is copied.
        if (index >= node.values.size()) return ERROR_NO_MORE_ITEMS;
        const RegValue& value = node.values[index];
        if (const LSTATUS rc = CopyName(value.name, name, nameSize)) return rc;
        return CopyData(value, DataOf<Ch>(value), type, data, dataSize);
    });
}

} // namespace

// Only predefined roots have a hive file; an opened handle gives null.
std::optional<std::string> RegistryHivePath(HKEY root)
{
    const int index = RootIndex(root);
    if (index < 0) return std::nullopt;
    return HivePath(index);
}

} // namespace QvPlatform

using namespace QvPlatform;

// The reserved options argument is ignored.
LSTATUS RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD, REGSAM access, PHKEY result)
{
    return OpenKeyT(key, subKey, access, result);
}

LSTATUS RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD, REGSAM access, PHKEY result)
{
    return OpenKeyT(key, subKey, access, result);
}

// The class, options and security attributes are ignored; keys here carry none of them.
LSTATUS RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD, LPSTR, DWORD, REGSAM access, const SECURITY_ATTRIBUTES*,
                        PHKEY result, LPDWORD disposition)
{
    return CreateKeyT(key, subKey, access, result, disposition);
}

LSTATUS RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD, LPWSTR, DWORD, REGSAM access, const SECURITY_ATTRIBUTES*,
                        PHKEY result, LPDWORD disposition)
{
    return CreateKeyT(key, subKey, access, result, disposition);
}

LSTATUS RegCloseKey(HKEY key)
{
    // Predefined roots are not in the set, and closing them succeeds without effect.
    if (RootIndex(key) >= 0) return ERROR_SUCCESS;
    auto* open = reinterpret_cast<OpenKey*>(key);
    {
        std::lock_guard lock(g_handlesMutex);
        // Removed under the lock and deleted after it; a value that is not a live handle,
        // including one closed already, gives ERROR_INVALID_HANDLE.
        if (g_handles.erase(open) == 0) return ERROR_INVALID_HANDLE;
    }
    delete open;
    return ERROR_SUCCESS;
}

// Every change is written before its call returns, so there is nothing to flush; only the handle
// is checked.
LSTATUS RegFlushKey(HKEY key) { return Resolve(key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE; }

LSTATUS RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD dataSize)
{
    return QueryValueT(key, valueName, type, data, dataSize);
}

LSTATUS RegQueryValueExW(HKEY key, LPCWSTR valueName, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD dataSize)
{
    return QueryValueT(key, valueName, type, data, dataSize);
}

LSTATUS RegSetValueExA(HKEY key, LPCSTR valueName, DWORD, DWORD type, const BYTE* data, DWORD dataSize)
{
    return SetValueT(key, valueName, type, data, dataSize);
}

LSTATUS RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD, DWORD type, const BYTE* data, DWORD dataSize)
{
    return SetValueT(key, valueName, type, data, dataSize);
}

LSTATUS RegDeleteValueA(HKEY key, LPCSTR valueName) { return DeleteValueT(key, valueName); }
LSTATUS RegDeleteValueW(HKEY key, LPCWSTR valueName) { return DeleteValueT(key, valueName); }

LSTATUS RegDeleteKeyA(HKEY key, LPCSTR subKey) { return DeleteKeyT(key, subKey); }
LSTATUS RegDeleteKeyW(HKEY key, LPCWSTR subKey) { return DeleteKeyT(key, subKey); }
// The view and reserved arguments are ignored.
LSTATUS RegDeleteKeyExA(HKEY key, LPCSTR subKey, REGSAM, DWORD) { return DeleteKeyT(key, subKey); }
LSTATUS RegDeleteKeyExW(HKEY key, LPCWSTR subKey, REGSAM, DWORD) { return DeleteKeyT(key, subKey); }

// The reserved argument is ignored.
LSTATUS RegEnumKeyExA(HKEY key, DWORD index, LPSTR name, LPDWORD nameSize, LPDWORD, LPSTR keyClass, LPDWORD classSize,
                      FILETIME* lastWriteTime)
{
    return EnumKeyT(key, index, name, nameSize, keyClass, classSize, lastWriteTime);
}

LSTATUS RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameSize, LPDWORD, LPWSTR keyClass, LPDWORD classSize,
                      FILETIME* lastWriteTime)
{
    return EnumKeyT(key, index, name, nameSize, keyClass, classSize, lastWriteTime);
}

LSTATUS RegEnumValueA(HKEY key, DWORD index, LPSTR name, LPDWORD nameSize, LPDWORD, LPDWORD type, LPBYTE data,
                      LPDWORD dataSize)
{
    return EnumValueT(key, index, name, nameSize, type, data, dataSize);
}

LSTATUS RegEnumValueW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameSize, LPDWORD, LPDWORD type, LPBYTE data,
                      LPDWORD dataSize)
{
    return EnumValueT(key, index, name, nameSize, type, data, dataSize);
}
