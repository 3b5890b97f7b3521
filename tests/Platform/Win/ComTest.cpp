/*
 * Tests the BSTR allocation functions and the per-thread COM error information kept by
 * CreateErrorInfo, SetErrorInfo and GetErrorInfo. Two helpers drive the error tests.
 * SetThreadError builds an error object, stores it on the calling thread and drops its own
 * reference. TakeErrorInfo takes the object back, reads its source and description, and releases
 * it. Because the stored object is per-thread state, each test that sets one on the main thread
 * either reads it back or clears it. Counts returned by Release are checked to show who holds each
 * reference.
 */
#include "Platform/Win/Com.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

// Takes the thread's error information and reads its two texts.
struct ReadBack {
    // Result of GetErrorInfo: S_OK when an object was taken, S_FALSE when the thread had none.
    HRESULT hr;
    std::wstring source;
    std::wstring description;
};

// Only on S_OK is the object read and released, and the count must fall to 0 because GetErrorInfo
// handed over the thread's only reference. Otherwise the out pointer must have been set to null.
ReadBack TakeErrorInfo()
{
    IErrorInfo* info = nullptr;
    ReadBack r{GetErrorInfo(0, &info), {}, {}};
    if (r.hr == S_OK) {
        BSTR s = nullptr;
        BSTR d = nullptr;
        EXPECT_EQ(info->GetSource(&s), S_OK);
        EXPECT_EQ(info->GetDescription(&d), S_OK);
        // Copying by SysStringLen keeps any embedded nuls instead of stopping at the first one.
        r.source.assign(s, SysStringLen(s));
        r.description.assign(d, SysStringLen(d));
        SysFreeString(s);
        SysFreeString(d);
        EXPECT_EQ(info->Release(), 0u);
    } else {
        EXPECT_EQ(info, nullptr);
    }
    return r;
}

// ASSERT_* in a void helper returns only from this function, so the calling test goes on after a
// failure here.
void SetThreadError(const wchar_t* source, const wchar_t* description)
{
    ICreateErrorInfo* create = nullptr;
    ASSERT_EQ(CreateErrorInfo(&create), S_OK);
    create->SetSource(const_cast<LPOLESTR>(source));
    create->SetDescription(const_cast<LPOLESTR>(description));
    IErrorInfo* info = nullptr;
    ASSERT_EQ(create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info)), S_OK);
    // Releasing the creation interface leaves info as the sole holder until SetErrorInfo adds the
    // thread's reference.
    create->Release();
    ASSERT_EQ(SetErrorInfo(0, info), S_OK);
    // The thread keeps its own reference.
    EXPECT_EQ(info->Release(), 1u);
}

} // namespace

TEST(Bstr, KeepsLengthAndEmbeddedNuls)
{
    // Length-counted allocation keeps the embedded nul and still writes a terminator at index 5.
    const wchar_t text[] = L"ab\0cd";
    BSTR b = SysAllocStringLen(text, 5);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(SysStringLen(b), 5u);
    EXPECT_EQ(std::wstring(b, 5), std::wstring(text, 5));
    EXPECT_EQ(b[5], L'\0');
    SysFreeString(b);

    // SysAllocString counts up to the first nul, giving five characters.
    BSTR c = SysAllocString(L"Grüße");
    EXPECT_EQ(SysStringLen(c), 5u);
    EXPECT_STREQ(c, L"Grüße");
    SysFreeString(c);

    // A null source with a length allocates that many characters, starting with a nul.
    BSTR zeros = SysAllocStringLen(nullptr, 3);
    EXPECT_EQ(SysStringLen(zeros), 3u);
    EXPECT_EQ(zeros[0], L'\0');
    SysFreeString(zeros);

    // Null input allocates nothing and has length 0, and freeing null is allowed.
    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    SysFreeString(nullptr);
}

TEST(ComErrorInfo, RoundTripHandsTheObjectOverAndClearsTheThread)
{
    // The percent signs check that the description is stored as given and not treated as a format.
    SetThreadError(L"Quorvanta.Reader", L"Channel 100% broken %1");
    const ReadBack first = TakeErrorInfo();
    EXPECT_EQ(first.hr, S_OK);
    EXPECT_EQ(first.source, L"Quorvanta.Reader");
    EXPECT_EQ(first.description, L"Channel 100% broken %1");
    // GetErrorInfo took it: the thread has none left.
    EXPECT_EQ(TakeErrorInfo().hr, S_FALSE);
}

TEST(ComErrorInfo, SetReplacesAndNullClears)
{
    SetThreadError(L"one", L"first");
    // A second SetErrorInfo replaces the first object, so only the latest is returned.
    SetThreadError(L"two", L"second");
    EXPECT_EQ(TakeErrorInfo().source, L"two");

    SetThreadError(L"three", L"third");
    EXPECT_EQ(SetErrorInfo(0, nullptr), S_OK);
    EXPECT_EQ(TakeErrorInfo().hr, S_FALSE);
}

TEST(ComErrorInfo, BelongsToTheThreadThatSetIt)
{
    SetThreadError(L"main", L"set on the main thread");
    HRESULT other = S_OK;
    std::thread([&] {
        IErrorInfo* info = nullptr;
        // A new thread starts with no error information, so this gets S_FALSE even though the main
        // thread holds one.
        other = GetErrorInfo(0, &info);
        // Left on a thread that ends: the thread gives its reference up.
        SetThreadError(L"worker", L"never read");
    }).join();
    EXPECT_EQ(other, S_FALSE);
    EXPECT_EQ(TakeErrorInfo().source, L"main");
}

TEST(ComErrorInfo, ObjectAnswersItsInterfacesOnly)
{
    ICreateErrorInfo* create = nullptr;
    ASSERT_EQ(CreateErrorInfo(&create), S_OK);
    void* p = reinterpret_cast<void*>(1);
    // A failed QueryInterface must null the out pointer, which is why it starts nonzero.
    EXPECT_EQ(create->QueryInterface(IID_ISupportErrorInfo, &p), E_NOINTERFACE);
    EXPECT_EQ(p, nullptr);

    IUnknown* unknown = nullptr;
    ASSERT_EQ(create->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
    IErrorInfo* info = nullptr;
    ASSERT_EQ(unknown->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info)), S_OK);
    // Asking for IUnknown through either interface must give the same pointer.
    EXPECT_EQ(static_cast<IUnknown*>(info), unknown) << "one identity for IUnknown";

    const GUID id = {0x12345678, 0x1234, 0x5678, {1, 2, 3, 4, 5, 6, 7, 8}};
    // Setters on ICreateErrorInfo show through IErrorInfo because both are one object.
    create->SetGUID(id);
    create->SetHelpContext(42);
    GUID got{};
    DWORD context = 0;
    EXPECT_EQ(info->GetGUID(&got), S_OK);
    EXPECT_EQ(info->GetHelpContext(&context), S_OK);
    EXPECT_TRUE(got == id);
    EXPECT_EQ(context, 42u);
    BSTR help = nullptr;
    EXPECT_EQ(info->GetHelpFile(&help), S_OK);
    EXPECT_EQ(SysStringLen(help), 0u);
    SysFreeString(help);

    EXPECT_EQ(info->GetSource(nullptr), E_POINTER);
    // Three references are held (create, unknown, info), so the counts fall 2, 1, 0.
    EXPECT_EQ(info->Release(), 2u);
    EXPECT_EQ(unknown->Release(), 1u);
    EXPECT_EQ(create->Release(), 0u);
}

TEST(ComErrorInfo, ReservedArgumentMustBeZero)
{
    IErrorInfo* info = nullptr;
    // The reserved argument is rejected when it is nonzero.
    EXPECT_EQ(GetErrorInfo(1, &info), E_INVALIDARG);
    EXPECT_EQ(SetErrorInfo(1, nullptr), E_INVALIDARG);
    EXPECT_EQ(GetErrorInfo(0, nullptr), E_POINTER);
}
