// Where the Windows folders of the system live on Linux. QV_HOME, when set,
// moves every one of them (and the registry) below one folder, which is how
// tests run without touching the real home.
#pragma once

#include "Platform/System/FileDescriptor.h"

#include <string>

namespace QvPlatform {

std::string HomeFolder();       // %USERPROFILE%: $HOME          (QV_HOME/home)
std::string ConfigHomeFolder(); // %APPDATA%: $XDG_CONFIG_HOME   (QV_HOME/config)
std::string DataHomeFolder();   // %ProgramData%, %LOCALAPPDATA%: $XDG_DATA_HOME (QV_HOME/data)
std::string TempFolder();       // %TEMP%: $TMPDIR or /tmp       (QV_HOME/tmp)
std::string WindowsFolder();    // where a bare Quorvan.ini lives: <config>/quorvanta
std::string RegistryFolder();   // the registry hive files: <config>/quorvanta/registry
std::string RuntimeFolder();    // per-user sockets: $XDG_RUNTIME_DIR/quorvanta (QV_HOME/run)

// Creates the folder and its parents with the given mode; true when it exists afterwards.
bool EnsureFolder(const std::string& path, unsigned mode = 0755);

// A folder that holds what only its user may see (sockets, the registry,
// credentials) is used only while it is a directory of this user that
// nobody else may enter. It is opened without following a link and checked
// on the descriptor, so a link or file planted in its place is refused and
// nothing is changed where it leads; one of this user's that others may
// enter is made private (0700) through the descriptor.
struct PrivateFolder {
    FileDescriptor fd;   // open when the folder may be used
    std::string refusal; // why it is refused; empty when it is not

    bool Usable() const { return fd.valid(); }
    // Neither usable nor refused: it does not exist (and was not made).
    bool Missing() const { return !Usable() && refusal.empty(); }
};

// Opens the folder `name` of the open folder `parent` (AT_FDCWD: name is a
// path) by those rules, making it (0700) first when create is set.
PrivateFolder OpenPrivateFolder(int parent, const std::string& name, bool create);

// For a folder that holds secrets: its parents made as EnsureFolder makes
// them, the folder itself made 0700 and opened by the rules above; true
// when it may be used.
bool EnsurePrivateFolder(const std::string& path);
// The rules above for a folder that may not exist yet: false only when it
// exists and is refused.
bool KeepFolderPrivate(const std::string& path);

} // namespace QvPlatform
