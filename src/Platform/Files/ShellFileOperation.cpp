/*
 * Carries out the shell's copy, move, delete and rename operations with std::filesystem. The two
 * entry points split their NUL-separated name lists (the wide one converts each name to UTF-8) and
 * pass them to Execute. Execute runs Run and turns a thrown Failure into the returned code. Run
 * expands each source with Expand, either to one existing entry or to the wildcard matches in its
 * folder, and decides whether each item goes into the destination or onto it. It then calls
 * CopyEntry, MoveEntry or DeleteEntry, which recurse through folders. Any Fail throws out of the
 * whole operation at once, so entries already handled stay handled.
 */
#include "Platform/Files/ShellFileOperation.h"

#include "Platform/Files/FileApi.h"
#include "Platform/Files/NativePath.h"
#include "Platform/System/Module.h"
#include "Platform/Win/Encoding.h"
#include "Platform/Win/Error.h"

#include <filesystem>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A failure that ends the operation: a Win32 code or a DE_* code.
struct Failure {
    // Execute returns it unchanged as the operation's result.
    int code;
};

[[noreturn]] void Fail(int code) { throw Failure{code}; }
[[noreturn]] void Fail(const std::error_code& error)
{
    // The filesystem error's value is taken as an errno and mapped to the matching Win32 code.
    Fail(static_cast<int>(QvPlatform::Win32ErrorFromErrno(error.value())));
}

void Check(const std::error_code& error)
{
    if (error) Fail(error);
}

template <class Ch> std::vector<std::basic_string<Ch>> SplitList(const Ch* list)
{
    std::vector<std::basic_string<Ch>> names;
    // A null list gives no names, which Run rejects with ERROR_INVALID_PARAMETER.
    if (!list) return names;
    // Each step skips the name just added and its NUL. The loop stops at the empty name that ends
    // the list: "a\0bc\0\0" gives "a" and "bc".
    for (const Ch* p = list; *p; p += names.back().size() + 1)
        names.emplace_back(p);
    return names;
}

bool HasWildcard(const std::string& lastElement) { return lastElement.find_first_of("*?") != std::string::npos; }

bool Exists(const fs::path& path)
{
    std::error_code error;
    // symlink_status counts a dangling link as existing. A path whose status cannot be read counts
    // as missing, because the error is dropped.
    return fs::exists(fs::symlink_status(path, error));
}

bool IsFolder(const fs::path& path)
{
    std::error_code error;
    // A link to a folder is not a folder here, so links are moved and compared as entries of their
    // own.
    return fs::is_directory(fs::symlink_status(path, error));
}

// A folder or a link to one: what the file listing marks as a folder, and
// what FOF_FILESONLY and FOF_NORECURSION leave out.
bool ListsAsFolder(const fs::path& path)
{
    std::error_code error;
    // fs::status follows links, unlike IsFolder.
    return fs::is_directory(fs::status(path, error));
}

// The native form of a name written the Windows way; a drive, UNC or empty
// name cannot be had here.
fs::path Native(const std::string& name)
{
    const auto native = QvPlatform::NativePath(std::string_view(name));
    // Names NativePath cannot map fail as a missing path.
    if (!native) Fail(static_cast<int>(ERROR_PATH_NOT_FOUND));
    return fs::path(*native);
}

// A source name as the entries it stands for: the matches of a wildcard in
// its last element, or the one existing entry.
struct Expanded {
    std::vector<fs::path> items;
    bool wildcard = false;
};

Expanded Expand(std::string source, FILEOP_FLAGS flags)
{
    // "folder\" names the folder.
    while (source.size() > 1 && (source.back() == '\\' || source.back() == '/'))
        source.pop_back();
    // Only the last element is searched for wildcards: "a*\b" names one entry, while "a\b*" is a
    // pattern.
    const std::size_t cut = source.find_last_of("\\/");
    const std::string last = cut == std::string::npos ? source : source.substr(cut + 1);
    Expanded expanded;
    if (!HasWildcard(last)) {
        fs::path item = Native(source);
        if (!Exists(item)) {
            // Whether its folder exists tells a missing file from a missing path.
            const fs::path folder = item.has_parent_path() ? item.parent_path() : fs::path(".");
            Fail(static_cast<int>(IsFolder(folder) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND));
        }
        // "folder\.." and "folder\." name the folder they lead to. Taken as
        // written, a delete would empty that folder's parent and a copy would
        // land on the destination's parent; a name that leads to the root is
        // refused below.
        if (item.filename() == ".." || item.filename() == ".") {
            std::error_code error;
            // canonical also resolves links on the way, so the item becomes the real folder.
            item = fs::canonical(item, error);
            Check(error);
        }
        // A root's filename is empty, whether written as "\" or reached through "..".
        if (item.filename().empty()) Fail(DE_INVALIDFILES); // a root
        expanded.items.push_back(item);
        return expanded;
    }
    expanded.wildcard = true;
    // The folder part keeps its trailing separator; a bare pattern such as "*.txt" searches the
    // current folder.
    const fs::path folder = cut == std::string::npos ? fs::path(".") : Native(source.substr(0, cut + 1));
    if (!IsFolder(folder)) Fail(static_cast<int>(ERROR_PATH_NOT_FOUND));
    const std::wstring pattern = QvPlatform::Utf8ToWide(last);
    std::error_code error;
    // The iterator never yields "." or "..", and the order of the matches is unspecified.
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
        if (!QvPlatform::MatchFilePattern(pattern, QvPlatform::Utf8ToWide(entry.path().filename().string()))) continue;
        // FOF_FILESONLY also leaves out links to folders.
        if ((flags & FOF_FILESONLY) && ListsAsFolder(entry.path())) continue;
        expanded.items.push_back(entry.path());
    }
    // A folder that cannot be opened fails here. A pattern with no matches leaves items empty and
    // is no failure.
    Check(error);
    return expanded;
}

bool IsInside(const fs::path& path, const fs::path& folder)
{
    std::error_code error;
    // Both paths are made canonical so that ".." and links cannot hide the nesting; errors are
    // ignored.
    const fs::path p = fs::weakly_canonical(path, error);
    const fs::path f = fs::weakly_canonical(folder, error);
    auto pi = p.begin();
    // Elements are compared whole. "/a/b/c" lies inside "/a/b", but "/a/bc" does not, and a path
    // counts as inside itself.
    for (auto fi = f.begin(); fi != f.end(); ++fi, ++pi)
        if (pi == p.end() || *pi != *fi) return false;
    return true;
}

// The same directory entry (a link is compared as itself, not its target).
bool SameEntry(const fs::path& a, const fs::path& b)
{
    struct stat sa {
    }, sb{};
    // Compares device and inode. A path lstat cannot read, such as a missing target, is never the
    // same entry.
    return ::lstat(a.c_str(), &sa) == 0 && ::lstat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// "name - Copy.ext", then "name - Copy (2).ext" and on, the first that is free.
fs::path FreeName(const fs::path& target)
{
    // "report.txt" gives "report - Copy.txt", then "report - Copy (2).txt", and so on until a name
    // is free.
    const std::string stem = target.stem().string();
    const std::string extension = target.extension().string();
    for (int n = 1;; ++n) {
        const std::string suffix = n == 1 ? " - Copy" : " - Copy (" + std::to_string(n) + ")";
        fs::path candidate = target.parent_path() / (stem + suffix + extension);
        if (!Exists(candidate)) return candidate;
    }
}

void CopyEntry(const fs::path& from, const fs::path& to, FILEOP_FLAGS flags)
{
    std::error_code error;
    // symlink_status, so a link is copied as a link and its target is not read.
    const fs::file_status status = fs::symlink_status(from, error);
    Check(error);
    if (fs::is_symlink(status)) {
        if (Exists(to)) fs::remove(to, error); // a link replaces what was there, as a file would
        Check(error);
        fs::copy_symlink(from, to, error);
        Check(error);
    } else if (fs::is_directory(status)) {
        if (Exists(to) && !IsFolder(to)) Fail(DE_FLDDESTISFILE);
        // create_directories also makes missing parents. An existing folder is kept, and the copy
        // merges into it.
        fs::create_directories(to, error);
        Check(error);
        for (const fs::directory_entry& entry : fs::directory_iterator(from, error)) {
            // With FOF_NORECURSION, the files of the top folder are still copied; only sub-folders
            // and links to folders are left out.
            if ((flags & FOF_NORECURSION) && ListsAsFolder(entry.path())) continue;
            CopyEntry(entry.path(), to / entry.path().filename(), flags);
        }
        Check(error);
    } else {
        // overwrite_existing replaces a file already at the target.
        if (IsFolder(to)) Fail(DE_FILEDESTISFLD);
        fs::copy_file(from, to, fs::copy_options::overwrite_existing, error);
        Check(error);
    }
}

void DeleteEntry(const fs::path& item)
{
    std::error_code error;
    // A missing item is no error here.
    fs::remove_all(item, error); // a link goes as a link
    Check(error);
}

void MoveEntry(const fs::path& from, const fs::path& to, FILEOP_FLAGS flags)
{
    std::error_code error;
    // IsFolder does not follow links, so a link to a folder is renamed like a file.
    if (IsFolder(from) && IsFolder(to)) {
        // Onto an existing folder: the contents merge.
        for (const fs::directory_entry& entry : fs::directory_iterator(from, error))
            MoveEntry(entry.path(), to / entry.path().filename(), flags);
        Check(error);
        // The source folder is empty by now, so remove (not remove_all) is enough.
        fs::remove(from, error);
        Check(error);
        return;
    }
    if (IsFolder(from) && Exists(to)) Fail(DE_FLDDESTISFILE);
    if (!IsFolder(from) && IsFolder(to)) Fail(DE_FILEDESTISFLD);
    // rename replaces an existing file target.
    fs::rename(from, to, error);
    // rename cannot cross file systems, so the entry is copied and then deleted instead.
    if (error == std::errc::cross_device_link) {
        error.clear();
        // FOF_NORECURSION is cleared because the source is deleted whole afterwards, and any
        // skipped sub-folders would otherwise be lost.
        CopyEntry(from, to, static_cast<FILEOP_FLAGS>(flags & ~FOF_NORECURSION));
        DeleteEntry(from);
        return;
    }
    Check(error);
}

void Run(UINT function, const std::vector<std::string>& sources, const std::vector<std::string>& targets,
         FILEOP_FLAGS flags)
{
    if (sources.empty()) Fail(static_cast<int>(ERROR_INVALID_PARAMETER));
    // A delete ignores pTo and FOF_MULTIDESTFILES.
    if (function == FO_DELETE) {
        for (const std::string& source : sources)
            for (const fs::path& item : Expand(source, flags).items)
                DeleteEntry(item);
        return;
    }
    if (function != FO_COPY && function != FO_MOVE && function != FO_RENAME)
        Fail(static_cast<int>(ERROR_INVALID_PARAMETER));
    if (targets.empty()) Fail(static_cast<int>(ERROR_INVALID_PARAMETER));
    const bool multiDestination = (flags & FOF_MULTIDESTFILES) != 0;
    if (multiDestination && targets.size() != sources.size()) Fail(DE_MANYSRC1DEST);

    if (function == FO_RENAME) {
        if (sources.size() != 1 || targets.size() != 1) Fail(DE_MANYSRC1DEST);
        const Expanded source = Expand(sources.front(), flags);
        if (source.wildcard) Fail(DE_MANYSRC1DEST);
        const fs::path target = Native(targets.front());
        // The target resolves to the source itself, for example a new name that differs only in
        // case on a case-insensitive file system.
        if (SameEntry(source.items.front(), target)) {
            // The new name differs in case only: the name as written.
            const std::string& written = targets.front();
            const std::size_t cut = written.find_last_of("\\/");
            const std::string name = cut == std::string::npos ? written : written.substr(cut + 1);
            std::error_code error;
            // Only the last element of the written target is used, placed in the source's own
            // folder.
            fs::rename(source.items.front(), source.items.front().parent_path() / name, error);
            Check(error);
            return;
        }
        if (Exists(target)) Fail(static_cast<int>(ERROR_ALREADY_EXISTS));
        std::error_code error;
        fs::rename(source.items.front(), target, error);
        Check(error);
        return;
    }

    for (std::size_t i = 0; i < sources.size(); ++i) {
        const Expanded source = Expand(sources[i], flags);
        const fs::path destination = Native(multiDestination ? targets[i] : targets.front());
        // With one source "a.txt" and a missing destination "b", b becomes the new name. With two
        // sources or a wildcard, folder b is created and gets "b/a.txt". Multiple destinations are
        // always taken as new names.
        const bool into = !multiDestination && (IsFolder(destination) || source.wildcard || sources.size() > 1);
        if (into && !IsFolder(destination)) {
            if (Exists(destination)) Fail(DE_FLDDESTISFILE);
            std::error_code error;
            fs::create_directories(destination, error);
            Check(error);
        }
        for (const fs::path& item : source.items) {
            fs::path target = into ? destination / item.filename() : destination;
            // A folder cannot go into its own subtree, because its copy would become part of what
            // is being walked. The same entry is left to the check below.
            if (IsFolder(item) && IsInside(target, item) && !SameEntry(item, target)) Fail(DE_DESTSUBTREE);
            if (SameEntry(item, target)) {
                // Only a copy with FOF_RENAMEONCOLLISION can duplicate an entry onto itself, and
                // it gets a free name beside it.
                if (function == FO_MOVE || !(flags & FOF_RENAMEONCOLLISION)) Fail(DE_SAMEFILE);
                target = FreeName(target);
            } else if ((flags & FOF_RENAMEONCOLLISION) && Exists(target)) {
                target = FreeName(target);
            }
            // A destination taken as a new name may sit in folders that do not exist yet.
            if (!into && !target.parent_path().empty()) {
                std::error_code error;
                fs::create_directories(target.parent_path(), error);
                Check(error);
            }
            if (function == FO_COPY)
                CopyEntry(item, target, flags);
            else
                MoveEntry(item, target, flags);
        }
    }
}

int Execute(UINT function, const std::vector<std::string>& sources, const std::vector<std::string>& targets,
            FILEOP_FLAGS flags)
{
    // Only Failure is caught. Other exceptions, such as a filesystem_error thrown while advancing
    // a directory iterator, reach the caller.
    try {
        Run(function, sources, targets, flags);
        return 0;
    } catch (const Failure& failure) {
        return failure.code;
    }
}

} // namespace

int SHFileOperationA(LPSHFILEOPSTRUCTA operation)
{
    if (!operation) return static_cast<int>(ERROR_INVALID_PARAMETER);
    // Both outputs are set before any work, so they hold on every return except a null record.
    operation->fAnyOperationsAborted = FALSE;
    operation->hNameMappings = nullptr;
    return Execute(operation->wFunc, SplitList(operation->pFrom), SplitList(operation->pTo), operation->fFlags);
}

int SHFileOperationW(LPSHFILEOPSTRUCTW operation)
{
    if (!operation) return static_cast<int>(ERROR_INVALID_PARAMETER);
    operation->fAnyOperationsAborted = FALSE;
    operation->hNameMappings = nullptr;
    // Converting the wide names to UTF-8 lets one Run serve both entry points.
    const auto narrow = [](const wchar_t* list) {
        std::vector<std::string> names;
        for (const std::wstring& name : SplitList(list))
            names.push_back(QvPlatform::WideToUtf8(name));
        return names;
    };
    return Execute(operation->wFunc, narrow(operation->pFrom), narrow(operation->pTo), operation->fFlags);
}

namespace QvPlatform {

void RegisterShellFileOperationExports()
{
    // Module.h's lookup finds these by module and function name.
    RegisterExport("shell32", "SHFileOperationA", reinterpret_cast<FARPROC>(&SHFileOperationA));
    RegisterExport("shell32", "SHFileOperationW", reinterpret_cast<FARPROC>(&SHFileOperationW));
}

} // namespace QvPlatform
