/*
 * Holds the test process's home folder and the helpers built on it. main makes a fresh /tmp folder
 * with mkdtemp, stores it in g_home and exports it as QV_HOME, fixes TZ and LANG and clears LC_ALL
 * before any test starts, then removes the folder after the tests. TempDir folders are numbered
 * below that home. ScopedEnv and ScopedCommaLocale change process-wide state for one scope and put
 * back what they found.
 */
#include "support/TestEnvironment.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace QvTest {
namespace {
std::filesystem::path g_home;
std::atomic<int> g_tempCounter{0};
} // namespace

const std::filesystem::path& Home() { return g_home; }

TempDir::TempDir()
{
    // Names run t0, t1, ... in the order TempDirs are made, and the atomic counter keeps them
    // unique within the process; g_home must already have been set by main, or the path is built
    // from an empty home.
    m_path = g_home / ("t" + std::to_string(g_tempCounter++));
    std::filesystem::create_directories(m_path);
}

TempDir::~TempDir()
{
    std::error_code ec;
    // The error_code form keeps a failed removal from throwing out of a destructor.
    std::filesystem::remove_all(m_path, ec);
}

ScopedEnv::ScopedEnv(std::string name, std::optional<std::string> value) : m_name(std::move(name))
{
    // The old value is captured before anything changes, so the destructor can put it back, or
    // unset a variable that was absent.
    if (const char* old = std::getenv(m_name.c_str())) m_old = old;
    if (value)
        ::setenv(m_name.c_str(), value->c_str(), 1);
    else
        ::unsetenv(m_name.c_str());
}

ScopedEnv::~ScopedEnv()
{
    if (m_old)
        ::setenv(m_name.c_str(), m_old->c_str(), 1);
    else
        ::unsetenv(m_name.c_str());
}

ScopedCommaLocale::ScopedCommaLocale() : m_saved(std::setlocale(LC_ALL, nullptr))
{
    if (!BuildGermanLocale(m_folder.path())) return;
    {
        // LOCPATH is needed only while setlocale loads the locale; it is restored when this block
        // ends, and the loaded locale stays in effect.
        const ScopedEnv path("LOCPATH", m_folder.path().string());
        if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) return;
    }
    // Reached only when the locale loaded; every earlier return leaves m_active false, so tests
    // skip instead of failing.
    m_active = true;
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    EXPECT_STREQ(probe, "1,5") << "the locale must write a decimal comma for the test to show anything";
}

ScopedCommaLocale::~ScopedCommaLocale() { std::setlocale(LC_ALL, m_saved.c_str()); }

std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFile(const std::filesystem::path& path, std::string_view bytes)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::filesystem::path DataPath(std::string_view relative) { return std::filesystem::path(QV_TEST_DATA_DIR) / relative; }

bool BuildGermanLocale(const std::filesystem::path& folder)
{
    std::vector<std::string> args{"localedef", "-i", "de_DE", "-f", "UTF-8", (folder / "de_DE.UTF-8").string()};
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    // A spawn failure, such as localedef missing from PATH, returns false at once; otherwise
    // success is judged by the compiled LC_NUMERIC file, not by localedef's exit status.
    if (::posix_spawnp(&pid, "localedef", nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return std::filesystem::exists(folder / "de_DE.UTF-8" / "LC_NUMERIC");
}

} // namespace QvTest

// LeakSanitizer reads the suppression file of the system libraries whether
// the program runs under ctest or by itself; LSAN_OPTIONS, when set, wins.
extern "C" const char* __lsan_default_options() { return "suppressions=" QV_LSAN_SUPPRESSIONS; }

int main(int argc, char** argv)
{
    char pattern[] = "/tmp/qvtest-XXXXXX";
    // mkdtemp replaces the XXXXXX in place, so pattern then holds the folder's path; exit code 2
    // marks a run that never started.
    if (!::mkdtemp(pattern)) {
        std::perror("mkdtemp");
        return 2;
    }
    QvTest::g_home = pattern;
    ::setenv("QV_HOME", pattern, 1);
    ::setenv("TZ", "UTC", 1);
    ::setenv("LANG", "C.UTF-8", 1);
    ::unsetenv("LC_ALL");
    ::unsetenv("QV_LEGACY_CODEPAGE");

    ::testing::InitGoogleMock(&argc, argv);
    const int rc = RUN_ALL_TESTS();

    std::error_code ec;
    std::filesystem::remove_all(QvTest::g_home, ec);
    return rc;
}
