// What the parsed-file cache of the ini engine buys: reading one key of a
// configuration file that has not changed, against reading and parsing the
// whole file, which is what every read would cost without the cache. Both
// run on the same file in the same run; the cached read reports how many
// times cheaper it is than the parse ("parse_per_read"), which must stay far
// above 1.
//
// The file is a configuration of realistic size whose modification time lies
// an hour back, as a configuration file's does between changes: a file
// written a moment ago is compared byte for byte on every read until it has
// been quiet for a while, and that is not the steady state measured here.

#include "Platform/Files/LockedFile.h"
#include "Platform/Profile/IniDocument.h"
#include "Platform/Profile/PrivateProfile.h"
#include "Platform/Win/Encoding.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// A configuration file with 30 sections of 25 keys each (about 24 KB), the
// key read being in the middle of it.
class IniFile {
public:
    IniFile()
    {
        char pattern[] = "/tmp/qv-inibench-XXXXXX";
        if (!::mkdtemp(pattern)) throw std::runtime_error("no temporary folder");
        m_folder = pattern;
        m_path = (m_folder / "Quorvan.ini").string();
        m_widePath = QvPlatform::Utf8ToWide(m_path);

        std::string text = "; written for the benchmark\r\n";
        for (int s = 0; s < 30; ++s) {
            text += "[Section" + std::to_string(s) + "]\r\n";
            for (int k = 0; k < 25; ++k)
                text += "Key" + std::to_string(k) + " = \"value " + std::to_string(s * 100 + k) +
                        " with some words in it\"\r\n";
            text += "\r\n";
        }
        std::ofstream(m_path, std::ios::binary) << text;
        m_bytes = text.size();

        // Quiet for an hour, as a configuration between two changes.
        const timespec hourAgo{std::time(nullptr) - 3600, 0};
        const timespec times[2] = {hourAgo, hourAgo};
        ::utimensat(AT_FDCWD, m_path.c_str(), times, 0);
    }
    ~IniFile()
    {
        std::error_code ignored;
        fs::remove_all(m_folder, ignored);
    }
    IniFile(const IniFile&) = delete;
    IniFile& operator=(const IniFile&) = delete;

    const std::string& Path() const { return m_path; }
    const std::wstring& WidePath() const { return m_widePath; }
    std::size_t Bytes() const { return m_bytes; }

private:
    fs::path m_folder;
    std::string m_path;
    std::wstring m_widePath;
    std::size_t m_bytes = 0;
};

IniFile& File()
{
    static IniFile file;
    return file;
}

constexpr const wchar_t* kSection = L"Section15";
constexpr const wchar_t* kKey = L"Key12";
const std::wstring kExpected = L"value 1512 with some words in it";

// Nanoseconds per iteration of the last run of the parse, the baseline the
// cached read is compared with.
double g_parseNs = 0;

double NsPerIteration(std::chrono::steady_clock::duration elapsed, benchmark::IterationCount iterations)
{
    return iterations ? std::chrono::duration<double, std::nano>(elapsed).count() / static_cast<double>(iterations) : 0;
}

// The baseline: the file read under its lock and parsed whole, then the key looked up.
void BM_IniReadAndParseWholeFile(benchmark::State& state)
{
    const IniFile& file = File();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        const auto locked = QvPlatform::LockedFile::Open(file.Path(), QvPlatform::LockedFile::Mode::Shared);
        const auto bytes = locked ? locked->ReadAll() : std::nullopt;
        if (!bytes) {
            state.SkipWithError("the file could not be read");
            break;
        }
        const QvPlatform::IniDocument doc = QvPlatform::IniDocument::Parse(*bytes);
        const auto value = doc.Value(kSection, kKey);
        if (!value || *value != kExpected) {
            state.SkipWithError("the parse did not find the key");
            break;
        }
        benchmark::DoNotOptimize(value);
    }
    g_parseNs = NsPerIteration(std::chrono::steady_clock::now() - start, state.iterations());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.Bytes()));
}
BENCHMARK(BM_IniReadAndParseWholeFile);

// One key through the engine, the file parsed once before the loop.
void BM_IniCachedGetPrivateProfileStringW(benchmark::State& state)
{
    const IniFile& file = File();
    wchar_t buffer[256];
    GetPrivateProfileStringW(kSection, kKey, L"", buffer, 256, file.WidePath().c_str()); // fills the cache
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        const DWORD length = GetPrivateProfileStringW(kSection, kKey, L"", buffer, 256, file.WidePath().c_str());
        if (std::wstring(buffer, length) != kExpected) {
            state.SkipWithError("the engine did not find the key");
            break;
        }
        benchmark::DoNotOptimize(buffer);
    }
    const double readNs = NsPerIteration(std::chrono::steady_clock::now() - start, state.iterations());
    if (g_parseNs > 0 && readNs > 0) state.counters["parse_per_read"] = g_parseNs / readNs;
}
BENCHMARK(BM_IniCachedGetPrivateProfileStringW);

} // namespace
