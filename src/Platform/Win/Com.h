// The small part of COM the system's error reporting relies on: reference
// counted interfaces with QueryInterface, the error-information object a
// component leaves for its caller on the calling thread, and BSTR texts.
// There is no COM runtime here; objects are plain C++ objects that delete
// themselves when their last reference is released.
#pragma once

#include "Platform/Win/WinTypes.h"

using OLECHAR = wchar_t;
using LPOLESTR = OLECHAR*;
using LPCOLESTR = const OLECHAR*;
// A length-prefixed wide text; a null BSTR is the empty text.
using BSTR = OLECHAR*;
using REFGUID = const GUID&;

// Class contexts of component creation.
constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
constexpr DWORD CLSCTX_INPROC_HANDLER = 0x2;
constexpr DWORD CLSCTX_LOCAL_SERVER = 0x4;
constexpr DWORD CLSCTX_ALL = 0x17;

// The class is not registered.
constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154);

// The interface ids keep their Windows values, so ids that travel in data
// (type libraries, logs) keep their meaning.
inline constexpr IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID IID_ISupportErrorInfo = {
    0xDF0B3D60, 0x548F, 0x101B, {0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19}};
inline constexpr IID IID_IErrorInfo = {0x1CF2B120, 0x547D, 0x101B, {0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19}};
inline constexpr IID IID_ICreateErrorInfo = {
    0x22F03340, 0x547D, 0x101B, {0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19}};
inline constexpr GUID GUID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};

struct IUnknown {
    // S_OK with an added reference, or E_NOINTERFACE with *object null.
    virtual HRESULT QueryInterface(REFIID iid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    // The remaining count; the object deletes itself at 0.
    virtual ULONG Release() = 0;

protected:
    // Objects end through Release, never through delete by a holder.
    virtual ~IUnknown() = default;
};

struct ISupportErrorInfo : IUnknown {
    // S_OK when calls through the interface iid leave error information.
    virtual HRESULT InterfaceSupportsErrorInfo(REFIID iid) = 0;
};

struct IErrorInfo : IUnknown {
    virtual HRESULT GetGUID(GUID* guid) = 0;
    // The texts are new BSTRs that the caller frees with SysFreeString.
    virtual HRESULT GetSource(BSTR* source) = 0;
    virtual HRESULT GetDescription(BSTR* description) = 0;
    virtual HRESULT GetHelpFile(BSTR* helpFile) = 0;
    virtual HRESULT GetHelpContext(DWORD* helpContext) = 0;
};

struct ICreateErrorInfo : IUnknown {
    virtual HRESULT SetGUID(REFGUID guid) = 0;
    virtual HRESULT SetSource(LPOLESTR source) = 0;
    virtual HRESULT SetDescription(LPOLESTR description) = 0;
    virtual HRESULT SetHelpFile(LPOLESTR helpFile) = 0;
    virtual HRESULT SetHelpContext(DWORD helpContext) = 0;
};

// ---- BSTR ---------------------------------------------------------------

// A copy of the text (null for a null text or when memory runs out).
BSTR SysAllocString(const OLECHAR* text);
// length characters of text, or length zero characters when text is null.
BSTR SysAllocStringLen(const OLECHAR* text, UINT length);
void SysFreeString(BSTR text);
// The length in characters (the text may hold NULs); 0 for a null BSTR.
UINT SysStringLen(BSTR text);

// ---- the thread's error information ------------------------------------

// A new, empty error-information object; QueryInterface gives its IErrorInfo.
HRESULT CreateErrorInfo(ICreateErrorInfo** created);
// Replaces the calling thread's error information (null clears it); the
// thread holds its own reference. reserved must be 0.
HRESULT SetErrorInfo(ULONG reserved, IErrorInfo* info);
// Hands the calling thread's error information to the caller and clears it:
// S_OK with the object, or S_FALSE with null when there is none.
HRESULT GetErrorInfo(ULONG reserved, IErrorInfo** info);
