// Where the Windows folders of the system live on Linux. QV_HOME, when set,
// moves every one of them (and the registry) below one folder, which is how
// tests run without touching the real home.
#pragma once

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
// For a folder that holds secrets: made as EnsureFolder makes it, the last
// level 0700, and kept private (KeepFolderPrivate) when it exists already.
bool EnsurePrivateFolder(const std::string& path);
// Takes group and other permissions away from an existing folder of ours.
void KeepFolderPrivate(const std::string& path);

} // namespace QvPlatform
