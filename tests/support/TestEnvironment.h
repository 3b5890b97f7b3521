// The fixed environment of every test process: its own temporary QV_HOME,
// TZ=UTC and a UTF-8 locale, unless a test sets otherwise.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace QvTest {

// The temporary QV_HOME of this test process (removed at exit).
const std::filesystem::path& Home();

// A fresh folder below Home(), removed again by the destructor.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return m_path; }
    std::filesystem::path operator/(std::string_view name) const { return m_path / name; }

private:
    std::filesystem::path m_path;
};

// Sets (or, with nullopt, unsets) an environment variable for a scope.
class ScopedEnv {
public:
    ScopedEnv(std::string name, std::optional<std::string> value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string m_name;
    std::optional<std::string> m_old;
};

// Sets the process locale (LC_ALL) to a German one, which writes and reads
// numbers with a decimal comma, for its lifetime, and restores the previous
// locale after. The locale is compiled into a temporary folder; IsActive() is
// false when this system cannot build it (tests then skip); a locale that is
// set but writes no decimal comma fails the test.
class ScopedCommaLocale {
public:
    ScopedCommaLocale();
    ~ScopedCommaLocale();
    ScopedCommaLocale(const ScopedCommaLocale&) = delete;
    ScopedCommaLocale& operator=(const ScopedCommaLocale&) = delete;
    bool IsActive() const { return m_active; }

private:
    TempDir m_folder;
    std::string m_saved;
    bool m_active = false;
};

std::string ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, std::string_view bytes);

// The path of a hand-written fixture below tests/data.
std::filesystem::path DataPath(std::string_view relative);

// Compiles the German locale de_DE.UTF-8 (a decimal comma, German names of
// days and months) into folder, to be found with LOCPATH=folder; false when
// this system cannot (no localedef or no locale sources).
bool BuildGermanLocale(const std::filesystem::path& folder);

} // namespace QvTest
