/*
 * Implements BSTR texts and the per-thread error-information object that the header declares. A
 * BSTR is a malloc block with a length header in front of the characters; the pointer handed out
 * points just past the header, so SysFreeString and SysStringLen step back to reach it. ErrorInfo
 * keeps its texts as std::wstring and gives each getter call a new BSTR. The thread slot owns one
 * reference, which is dropped when the slot is replaced, handed to the caller by GetErrorInfo, or
 * released when the thread ends.
 */
#include "Platform/Win/Com.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <limits>
#include <new>
#include <string>

// ---- BSTR ---------------------------------------------------------------

namespace {

// The length lives in front of the characters, as callers of SysStringLen
// expect a text that may hold NULs.
struct BstrHeader {
    // Counted in characters, not bytes, and without the terminating NUL.
    UINT length;
};
// The characters begin right after the header, so the header's size must keep them aligned for
// OLECHAR.
static_assert(sizeof(BstrHeader) % alignof(OLECHAR) == 0);

// Only valid for a BSTR made by SysAllocStringLen; any other pointer reaches memory that is not a
// header.
BstrHeader* HeaderOf(BSTR text) { return reinterpret_cast<BstrHeader*>(text) - 1; }

} // namespace

BSTR SysAllocStringLen(const OLECHAR* text, UINT length)
{
    constexpr std::size_t maxLength =
        (std::numeric_limits<std::size_t>::max() - sizeof(BstrHeader)) / sizeof(OLECHAR) - 1;
    if (length > maxLength) return nullptr;
    // The layout is the header, then length characters, then one NUL; with a 4-byte header and
    // 4-byte OLECHAR, length 3 takes 4 + 4 * 4 = 20 bytes.
    void* block = std::malloc(sizeof(BstrHeader) + (std::size_t{length} + 1) * sizeof(OLECHAR));
    if (!block) return nullptr;
    auto* header = static_cast<BstrHeader*>(block);
    header->length = length;
    BSTR chars = reinterpret_cast<BSTR>(header + 1);
    if (text)
        std::memcpy(chars, text, std::size_t{length} * sizeof(OLECHAR));
    else
        std::wmemset(chars, 0, length);
    // The NUL is written even when the text holds embedded NULs, so the result can also be read as
    // a C string.
    chars[length] = 0;
    return chars;
}

BSTR SysAllocString(const OLECHAR* text)
{
    if (!text) return nullptr;
    const std::size_t length = std::wcslen(text);
    // The header stores a UINT, so a longer text cannot be described and yields null.
    if (length > std::numeric_limits<UINT>::max()) return nullptr;
    return SysAllocStringLen(text, static_cast<UINT>(length));
}

void SysFreeString(BSTR text)
{
    // Frees from the block's start, which includes the header.
    if (text) std::free(HeaderOf(text));
}

UINT SysStringLen(BSTR text) { return text ? HeaderOf(text)->length : 0; }

// ---- error information ----------------------------------------------------

namespace {

class ErrorInfo final : public IErrorInfo, public ICreateErrorInfo {
public:
    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        if (!object) return E_POINTER;
        // IUnknown is answered through the IErrorInfo base, so both IUnknown and IErrorInfo
        // queries return the same pointer.
        if (iid == IID_IUnknown || iid == IID_IErrorInfo)
            *object = static_cast<IErrorInfo*>(this);
        else if (iid == IID_ICreateErrorInfo)
            *object = static_cast<ICreateErrorInfo*>(this);
        else {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return m_refs.fetch_add(1, std::memory_order_relaxed) + 1; }
    ULONG Release() override
    {
        // acq_rel makes the writes of every earlier holder visible before the object deletes
        // itself.
        const ULONG left = m_refs.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0) delete this;
        return left;
    }

    HRESULT GetGUID(GUID* guid) override
    {
        if (!guid) return E_POINTER;
        *guid = m_guid;
        return S_OK;
    }
    HRESULT GetSource(BSTR* source) override { return Copy(m_source, source); }
    HRESULT GetDescription(BSTR* description) override { return Copy(m_description, description); }
    HRESULT GetHelpFile(BSTR* helpFile) override { return Copy(m_helpFile, helpFile); }
    HRESULT GetHelpContext(DWORD* helpContext) override
    {
        if (!helpContext) return E_POINTER;
        *helpContext = m_helpContext;
        return S_OK;
    }

    HRESULT SetGUID(REFGUID guid) override
    {
        m_guid = guid;
        return S_OK;
    }
    HRESULT SetSource(LPOLESTR source) override { return Assign(m_source, source); }
    HRESULT SetDescription(LPOLESTR description) override { return Assign(m_description, description); }
    HRESULT SetHelpFile(LPOLESTR helpFile) override { return Assign(m_helpFile, helpFile); }
    HRESULT SetHelpContext(DWORD helpContext) override
    {
        m_helpContext = helpContext;
        return S_OK;
    }

private:
    // Private, so the object can only end through Release.
    ~ErrorInfo() override = default;

    static HRESULT Copy(const std::wstring& text, BSTR* out)
    {
        if (!out) return E_POINTER;
        *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
        return *out ? S_OK : E_OUTOFMEMORY;
    }
    static HRESULT Assign(std::wstring& field, LPCOLESTR text)
    {
        try {
            // A null text is stored as empty; bad_alloc is turned into E_OUTOFMEMORY so that no
            // exception leaves the interface method.
            field = text ? text : L"";
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        return S_OK;
    }

    // The initial count is the reference that CreateErrorInfo hands to its caller.
    std::atomic<ULONG> m_refs{1};
    GUID m_guid = GUID_NULL;
    std::wstring m_source;
    std::wstring m_description;
    std::wstring m_helpFile;
    DWORD m_helpContext = 0;
};

// The thread's slot holds one reference, given up when the thread ends.
struct ThreadErrorInfo {
    IErrorInfo* info = nullptr;
    ~ThreadErrorInfo()
    {
        if (info) info->Release();
    }
};
// One slot per thread; its destructor runs when the thread ends.
thread_local ThreadErrorInfo t_errorInfo;

} // namespace

HRESULT CreateErrorInfo(ICreateErrorInfo** created)
{
    if (!created) return E_POINTER;
    *created = new (std::nothrow) ErrorInfo;
    return *created ? S_OK : E_OUTOFMEMORY;
}

HRESULT SetErrorInfo(ULONG reserved, IErrorInfo* info)
{
    if (reserved != 0) return E_INVALIDARG;
    // The new object is referenced before the old one is released, so setting the object the slot
    // already holds never drops its count to 0.
    if (info) info->AddRef();
    IErrorInfo* old = t_errorInfo.info;
    t_errorInfo.info = info;
    // Released after the slot is updated: the old object's destructor may
    // itself report an error on this thread.
    if (old) old->Release();
    return S_OK;
}

HRESULT GetErrorInfo(ULONG reserved, IErrorInfo** info)
{
    if (!info) return E_POINTER;
    *info = nullptr;
    if (reserved != 0) return E_INVALIDARG;
    *info = t_errorInfo.info;
    // The slot's reference passes to the caller without an AddRef; a second call with nothing set
    // in between returns S_FALSE.
    t_errorInfo.info = nullptr;
    return *info ? S_OK : S_FALSE;
}
