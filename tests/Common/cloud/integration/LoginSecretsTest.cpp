// A user login leaves no copy of what it sent or received in the memory it
// gives back: neither the body that holds the password nor the answer that
// holds the token. Every heap block freed while the login runs is searched,
// through AddressSanitizer's free hook; libcurl's own blocks (its send and
// receive buffers, which only it can clear) are tagged through its
// allocator and left out. Over http: TLS keeps its records in buffers of
// its own as well.
#include "Common/cloud/AuthenticationManager.h"

#include "MockCloud.h"
#include "Platform/Profile/PrivateProfile.h"
#include "Platform/Win/Encoding.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void*, std::size_t),
                                                         void (*freeHook)(const volatile void*));
extern "C" std::size_t __sanitizer_get_allocated_size(const volatile void* block);
#endif

namespace {

#if defined(__SANITIZE_ADDRESS__)

// libcurl's blocks start with this tag, ahead of what it is handed.
constexpr std::uint64_t kCurlTag = 0x6c7275632d676174ULL;
constexpr std::size_t kTagRoom = 16; // keeps libcurl's blocks aligned as malloc's

void* CurlMalloc(std::size_t size)
{
    auto* block = static_cast<unsigned char*>(std::malloc(size + kTagRoom));
    if (!block) return nullptr;
    std::memcpy(block, &kCurlTag, sizeof kCurlTag);
    return block + kTagRoom;
}
void CurlFree(void* data)
{
    if (data) std::free(static_cast<unsigned char*>(data) - kTagRoom);
}
void* CurlRealloc(void* data, std::size_t size)
{
    if (!data) return CurlMalloc(size);
    auto* block = static_cast<unsigned char*>(std::realloc(static_cast<unsigned char*>(data) - kTagRoom, size + kTagRoom));
    return block ? block + kTagRoom : nullptr;
}
char* CurlStrdup(const char* text)
{
    const std::size_t size = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(CurlMalloc(size));
    if (copy) std::memcpy(copy, text, size);
    return copy;
}
void* CurlCalloc(std::size_t count, std::size_t size)
{
    void* data = CurlMalloc(count * size);
    if (data) std::memset(data, 0, count * size);
    return data;
}

// Before any session of this program initialises libcurl.
const bool g_curlTagged =
    curl_global_init_mem(CURL_GLOBAL_DEFAULT, CurlMalloc, CurlFree, CurlRealloc, CurlStrdup, CurlCalloc) == CURLE_OK;

// The texts searched for while watching, and how often each was met.
constexpr std::size_t kMaxPatterns = 4;
std::array<std::string, kMaxPatterns> g_patterns;
std::array<std::atomic<int>, kMaxPatterns> g_found{};
std::atomic<bool> g_watching{false};

void OnMalloc(const volatile void*, std::size_t) {}

void OnFree(const volatile void* block)
{
    if (!block || !g_watching.load()) return;
    const auto* bytes = static_cast<const unsigned char*>(const_cast<const void*>(block));
    const std::size_t size = __sanitizer_get_allocated_size(block);
    std::uint64_t tag = 0;
    if (size >= sizeof tag) std::memcpy(&tag, bytes, sizeof tag);
    if (tag == kCurlTag) return;
    for (std::size_t i = 0; i < kMaxPatterns; ++i) {
        const std::string& pattern = g_patterns[i];
        if (!pattern.empty() && memmem(bytes, size, pattern.data(), pattern.size())) ++g_found[i];
    }
}

// Watches the freed blocks for the patterns (the bytes of each text) while it lives.
class FreedMemoryWatch {
public:
    explicit FreedMemoryWatch(const std::array<std::string, kMaxPatterns>& patterns)
    {
        static const bool installed = __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree) != 0;
        m_installed = installed;
        g_patterns = patterns;
        for (auto& count : g_found) count = 0;
        g_watching = true;
    }
    ~FreedMemoryWatch() { Stop(); }
    void Stop() { g_watching = false; }
    bool Installed() const { return m_installed; }
    int Found(std::size_t pattern) const { return g_found[pattern].load(); }

private:
    bool m_installed = false;
};

// A text's wide characters as the bytes a std::wstring holds them in.
std::string WideBytes(const std::wstring& text)
{
    return std::string(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
}

#endif

TEST(LoginSecrets, ALoginGivesBackNoMemoryThatStillHoldsItsBodyOrItsAnswer)
{
#if !defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the freed memory is watched through AddressSanitizer";
#else
    ASSERT_TRUE(g_curlTagged);
    QvTest::CapturingLog log;
    QvTest::MockCloud cloud{false};
    QvTest::CloudSettings cloudSettings{cloud, L"/acme/", false};
    WritePrivateProfileStringW(L"General", L"AllowPlainHttpLogin", L"1", cloudSettings.settings.GetIniPath().c_str());
    Orvex::AuthenticationManager manager(&cloudSettings.settings);
    manager.SetUserName(L"alice");
    manager.SetPassword(L"p\u00e4ssword 1");

    // The password as the body holds it, and the part of the answer around
    // the token, each in UTF-8 and as wide text.
    const std::wstring body = L"\"password\":\"p\u00e4ssword 1\"";
    const std::wstring answer = L"\"attributes\":{\"token\":\"";
    const std::array<std::string, kMaxPatterns> patterns{QvPlatform::WideToUtf8(body), WideBytes(body),
                                                         QvPlatform::WideToUtf8(answer), WideBytes(answer)};
    {
        FreedMemoryWatch watch(patterns);
        ASSERT_TRUE(watch.Installed());
        // The watch sees a copy that is given back as it is.
        delete new std::string(patterns[0]);
        EXPECT_EQ(watch.Found(0), 1);
    }
    FreedMemoryWatch watch(patterns);
    const bool signedIn = manager.Login();
    watch.Stop();
    ASSERT_TRUE(signedIn);
    EXPECT_FALSE(cloudSettings.Credentials().GetJwtToken().empty());
    for (std::size_t i = 0; i < patterns.size(); ++i)
        EXPECT_EQ(watch.Found(i), 0) << "blocks given back that still held " << (i < 2 ? "the body" : "the answer")
                                     << (i % 2 ? " (wide)" : " (UTF-8)");
#endif
}

} // namespace
