#include "Platform/Files/ShellExecute.h"

#include "Platform/Files/NativePath.h"
#include "Platform/Files/ShellPath.h"
#include "Platform/System/Process.h"
#include "Platform/Win/Encoding.h"
#include "Platform/Win/Error.h"
#include "Platform/Win/Handle.h"

#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

// What the shell answers for a success: any value above 32.
constexpr INT_PTR kStarted = 42;

// The command list is read and replaced only while holding lock.
struct OpenCommand {
    std::mutex lock;
    std::vector<std::string> command{"xdg-open"};
};

// A function-local static, so it is built once on first use, also when threads race to it.
OpenCommand& TheOpenCommand()
{
    static OpenCommand open;
    return open;
}

// Folds ASCII A-Z only; other bytes, including UTF-8 letters, must match exactly.
bool EqualsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

// A null or empty verb counts as "open", and "explore" is treated as "open".
bool IsOpenVerb(const char* verb)
{
    return !verb || !*verb || EqualsNoCase(verb, "open") || EqualsNoCase(verb, "explore");
}

bool IsPrintVerb(const char* verb) { return verb && EqualsNoCase(verb, "print"); }

// The file text and what follows its closing quote.
struct FileText {
    std::string file;
    std::string rest;
};

// Example: `"a b.txt"  -x` gives file `a b.txt` and rest `-x`, with the blanks and tabs after the
// quote dropped. An unclosed quote keeps everything after it as the file, with no rest.
FileText SplitFileText(std::string_view text)
{
    if (text.empty() || text.front() != '"') return {std::string(text), {}};
    const std::size_t close = text.find('"', 1);
    if (close == std::string_view::npos) return {std::string(text.substr(1)), {}};
    std::string_view rest = text.substr(close + 1);
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t'))
        rest.remove_prefix(1);
    return {std::string(text.substr(1, close - 1)), std::string(rest)};
}

// stat follows links, so a link to a folder counts as a folder.
bool IsDirectory(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// An executable file that the kernel runs as a program: a binary or a
// script with an interpreter line. A document that only carries the execute
// bit (as every file on a FAT stick does) is opened, not run.
bool IsProgram(const std::string& path)
{
    // A non-regular file, or one this process may not execute, is ruled out before any read.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || ::access(path.c_str(), X_OK) != 0) return false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // Reading fewer than two bytes matches neither header, so an empty file is no program.
    char head[4] = {};
    const ssize_t n = ::read(fd, head, sizeof head);
    ::close(fd);
    return (n == 4 && head[0] == 0x7F && head[1] == 'E' && head[2] == 'L' && head[3] == 'F') ||
           (n >= 2 && head[0] == '#' && head[1] == '!');
}

// An empty PATH entry means the current folder. Example: PATH "/usr/bin::/bin" tries
// /usr/bin/name, ./name, then /bin/name, and the first program wins.
std::optional<std::string> FindProgramInPath(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::string_view folders = path ? path : "/usr/local/bin:/usr/bin:/bin";
    while (true) {
        const std::size_t colon = folders.find(':');
        std::string folder(folders.substr(0, colon));
        if (folder.empty()) folder = ".";
        std::string candidate = folder + "/" + name;
        if (IsProgram(candidate)) return candidate;
        if (colon == std::string_view::npos) return std::nullopt;
        folders.remove_prefix(colon + 1);
    }
}

// The existing path as the kernel resolves it, so that the program handed it
// sees the same file without "..", links or a relative start.
std::string Resolved(const std::string& path)
{
    // If realpath fails, for example because the file went away, the path is returned as given.
    if (char* real = ::realpath(path.c_str(), nullptr)) {
        std::string resolved(real);
        std::free(real);
        return resolved;
    }
    return path;
}

// Any error not listed maps to SE_ERR_OUTOFRESOURCES (0).
int ShellCodeFromError(DWORD error)
{
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
        return SE_ERR_FNF;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_DIRECTORY:
        return SE_ERR_PNF;
    case ERROR_ACCESS_DENIED:
        return SE_ERR_ACCESSDENIED;
    case ERROR_NOT_ENOUGH_MEMORY:
        return SE_ERR_OOM;
    case ERROR_BAD_EXE_FORMAT:
        return SE_ERR_BAD_FORMAT;
    case ERROR_NO_ASSOCIATION:
        return SE_ERR_NOASSOC;
    default:
        return SE_ERR_OUTOFRESOURCES;
    }
}

// Always FALSE, so callers can return its result directly.
BOOL Fail(SHELLEXECUTEINFOA& info, DWORD error)
{
    info.hInstApp = reinterpret_cast<HINSTANCE>(static_cast<INT_PTR>(ShellCodeFromError(error)));
    SetLastError(error);
    return FALSE;
}

BOOL Launch(SHELLEXECUTEINFOA& info, const QvPlatform::ProcessStart& start, bool isOpener)
{
    // isOpener marks the opener or lp, whose absence means no association rather than a missing
    // target.
    HANDLE process = QvPlatform::StartProcess(start);
    if (!process) {
        const DWORD error = GetLastError();
        // Without the opener no program takes documents and addresses.
        if (isOpener && (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND))
            return Fail(info, ERROR_NO_ASSOCIATION);
        return Fail(info, error);
    }
    info.hInstApp = reinterpret_cast<HINSTANCE>(kStarted);
    // With SEE_MASK_NOCLOSEPROCESS the caller owns the handle; otherwise it is closed here.
    if (info.fMask & SEE_MASK_NOCLOSEPROCESS)
        info.hProcess = process;
    else
        CloseHandle(process);
    // Cleared so a caller reading the last error after TRUE does not see an earlier failure.
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL OpenWithOpener(SHELLEXECUTEINFOA& info, const std::string& target, const std::string& folder)
{
    // The list is copied under the lock, so the process is started without holding it, and a
    // concurrent replacement cannot change the command midway.
    std::vector<std::string> command;
    {
        auto& open = TheOpenCommand();
        std::lock_guard lock(open.lock);
        command = open.command;
    }
    // An empty command, set through SetShellOpenCommand, means nothing opens documents.
    if (command.empty()) return Fail(info, ERROR_NO_ASSOCIATION);
    QvPlatform::ProcessStart start;
    start.program = command.front();
    start.arguments.assign(command.begin() + 1, command.end());
    start.arguments.push_back(target); // one argument, whatever it holds
    start.workingDirectory = folder;
    start.newSession = true;
    return Launch(info, start, true);
}

// The document goes to the print spooler's lp as one file after the end of
// its options, so that no name is read as an option.
BOOL PrintWithSpooler(SHELLEXECUTEINFOA& info, const std::string& document, const std::string& folder)
{
    QvPlatform::ProcessStart start;
    start.program = "lp";
    start.arguments = {"--", document};
    start.workingDirectory = folder;
    start.newSession = true;
    return Launch(info, start, true);
}

// With wholeFile the file text is the file itself, never read for quotes.
BOOL Execute(SHELLEXECUTEINFOA& info, bool wholeFile = false)
{
    // Reset first so every failure path leaves hProcess null.
    info.hProcess = nullptr;
    const bool print = IsPrintVerb(info.lpVerb);
    if (!IsOpenVerb(info.lpVerb) && !print) return Fail(info, ERROR_NO_ASSOCIATION);

    const std::string_view file = info.lpFile ? info.lpFile : "";
    // With wholeFile, quotes in the name stay part of the name.
    const FileText text = wholeFile ? FileText{std::string(file), {}} : SplitFileText(file);
    // A null or empty lpFile, or `""`, gives an empty file text.
    if (text.file.empty()) return Fail(info, ERROR_FILE_NOT_FOUND);
    std::string parameters = text.rest;
    // Text after the closing quote comes first, joined by one space. Example: `"app" -a` with
    // lpParameters `-b` gives `-a -b`.
    if (info.lpParameters && *info.lpParameters) {
        if (!parameters.empty()) parameters += ' ';
        parameters += info.lpParameters;
    }

    std::string folder;
    // The folder is checked before the target: a missing one fails with path-not-found even for an
    // address.
    if (info.lpDirectory && *info.lpDirectory) {
        const auto native = QvPlatform::NativePath(std::string_view(info.lpDirectory));
        if (!native || !IsDirectory(*native)) return Fail(info, ERROR_PATH_NOT_FOUND);
        folder = Resolved(*native);
    }

    // Only documents print: an address, a folder or a program has no print verb.
    if (PathIsURLA(text.file.c_str()))
        return print ? Fail(info, ERROR_NO_ASSOCIATION) : OpenWithOpener(info, text.file, folder);

    const std::string& written = text.file;
    // written is non-empty here, so front() is valid; only relative, non-foreign names are joined
    // to the folder.
    const bool foreign = QvPlatform::IsForeignRootedPath(std::string_view(written));
    const bool rooted = QvPlatform::IsPathSeparator(static_cast<unsigned char>(written.front()));
    const std::string full = (!folder.empty() && !rooted && !foreign) ? folder + "/" + written : written;
    // Empty when the name has no native form here (a foreign rooted path).
    std::string native;
    // A foreign path leaves native empty, so the stat below is skipped.
    if (!foreign)
        if (auto path = QvPlatform::NativePath(std::string_view(full))) native = std::move(*path);
    struct stat st {};
    // stat follows links, so a link is judged by what it leads to.
    if (!native.empty() && ::stat(native.c_str(), &st) == 0) {
        const std::string target = Resolved(native);
        if (print)
            return S_ISDIR(st.st_mode) || IsProgram(target) ? Fail(info, ERROR_NO_ASSOCIATION)
                                                            : PrintWithSpooler(info, target, folder);
        // Only programs receive the parameters; a document or folder goes to the opener without
        // them.
        if (!S_ISDIR(st.st_mode) && IsProgram(target)) {
            QvPlatform::ProcessStart start;
            start.program = target;
            start.arguments = QvPlatform::SplitCommandLine(parameters);
            start.workingDirectory = folder;
            start.newSession = true;
            return Launch(info, start, false);
        }
        return OpenWithOpener(info, target, folder);
    }

    // Only a bare name is searched in PATH; a name with any separator is taken as a path only.
    if (!print && !foreign && written.find_first_of("\\/") == std::string::npos) {
        if (auto program = FindProgramInPath(written)) {
            QvPlatform::ProcessStart start;
            start.program = *program;
            start.arguments = QvPlatform::SplitCommandLine(parameters);
            start.workingDirectory = folder;
            start.newSession = true;
            return Launch(info, start, false);
        }
    }
    // The shell takes these names for web and ftp addresses.
    if (!print && StartsWithNoCase(written, "www.")) return OpenWithOpener(info, "http://" + written, folder);
    if (!print && StartsWithNoCase(written, "ftp.")) return OpenWithOpener(info, "ftp://" + written, folder);

    // Missing: whether its folder exists tells a missing file from a missing path.
    if (!foreign) {
        // The parent comes from the text as written. Example: "docs\a.txt" gives "docs", "/a.txt"
        // gives "/", and "a.txt" gives ".". An existing parent means only the file is missing.
        std::string parent = full;
        const std::size_t last = parent.find_last_of("\\/");
        parent = last == std::string::npos ? std::string(".") : (last == 0 ? std::string("/") : parent.substr(0, last));
        const auto nativeParent = QvPlatform::NativePath(std::string_view(parent));
        if (nativeParent && IsDirectory(*nativeParent)) return Fail(info, ERROR_FILE_NOT_FOUND);
    }
    return Fail(info, ERROR_PATH_NOT_FOUND);
}

// ShellExecute's arguments as the record ShellExecuteEx takes.
template <class Info, class Text>
Info MakeInfo(HWND owner, Text verb, Text file, Text parameters, Text directory, int show)
{
    // Value-initialised, so fMask, hInstApp and hProcess start at zero.
    Info info{};
    info.cbSize = sizeof info;
    info.hwnd = owner;
    info.lpVerb = verb;
    info.lpFile = file;
    info.lpParameters = parameters;
    info.lpDirectory = directory;
    info.nShow = show;
    return info;
}

// A null text becomes empty; callers keep null fields null themselves.
std::string Narrow(LPCWSTR text) { return text ? QvPlatform::WideToUtf8(text) : std::string(); }

} // namespace

BOOL ShellExecuteExA(SHELLEXECUTEINFOA* info)
{
    // A wrong cbSize is rejected before anything in the record is read.
    if (!info || info->cbSize != sizeof(SHELLEXECUTEINFOA)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return Execute(*info);
}

BOOL ShellExecuteExW(SHELLEXECUTEINFOW* info)
{
    if (!info || info->cbSize != sizeof(SHELLEXECUTEINFOW)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The narrow copies live in locals that outlive Execute, and a null wide field stays null in
    // the narrow record.
    const std::string verb = Narrow(info->lpVerb), file = Narrow(info->lpFile), parameters = Narrow(info->lpParameters),
                      directory = Narrow(info->lpDirectory);
    auto narrow = MakeInfo<SHELLEXECUTEINFOA, LPCSTR>(info->hwnd, info->lpVerb ? verb.c_str() : nullptr,
                                                      info->lpFile ? file.c_str() : nullptr,
                                                      info->lpParameters ? parameters.c_str() : nullptr,
                                                      info->lpDirectory ? directory.c_str() : nullptr, info->nShow);
    narrow.fMask = info->fMask;
    const BOOL ok = Execute(narrow);
    // Only the output fields are copied back to the wide record.
    info->hInstApp = narrow.hInstApp;
    info->hProcess = narrow.hProcess;
    return ok;
}

// Execute's BOOL is dropped; hInstApp alone carries the result.
HINSTANCE ShellExecuteA(HWND owner, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR directory, int show)
{
    auto info = MakeInfo<SHELLEXECUTEINFOA>(owner, verb, file, parameters, directory, show);
    Execute(info);
    return info.hInstApp;
}

// Goes through ShellExecuteExW so the wide-to-narrow conversion is done in one place.
HINSTANCE ShellExecuteW(HWND owner, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters, LPCWSTR directory, int show)
{
    auto info = MakeInfo<SHELLEXECUTEINFOW>(owner, verb, file, parameters, directory, show);
    ShellExecuteExW(&info);
    return info.hInstApp;
}

namespace QvPlatform {

HINSTANCE ShellOpenTarget(HWND owner, const char* verb, const std::string& target, const std::string& parameters,
                          int show)
{
    auto info = MakeInfo<SHELLEXECUTEINFOA, LPCSTR>(owner, verb, target.c_str(),
                                                    parameters.empty() ? nullptr : parameters.c_str(), nullptr, show);
    // wholeFile is true, so the target is never split at quotes.
    Execute(info, true);
    return info.hInstApp;
}

std::vector<std::string> SetShellOpenCommand(std::vector<std::string> command)
{
    auto& open = TheOpenCommand();
    std::lock_guard lock(open.lock);
    // The old list is returned from inside the lock, so no other replacement can come between.
    return std::exchange(open.command, std::move(command));
}

} // namespace QvPlatform
