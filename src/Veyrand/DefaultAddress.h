// The default web address that the agent opens after the screensaver
// ([Veyrand] Url, shown with CmdShow, default SW_SHOWMAXIMIZED), and the
// program the desktop opens an address with: the default handler of the
// address's scheme, else of the type of its path's extension, from GIO's
// desktop entries. The handler's command is an argument vector in which the
// desktop-entry field codes take the address as one argument; no shell
// ever reads it.
#pragma once

#include <string>
#include <vector>

namespace QvVeyrand {

// The argument vector that opens the address, empty when no handler is found.
std::vector<std::string> GetUrlOpenCommand(const std::string& url);

// The desktop-entry command line split into its arguments with the field
// codes expanded: %u %U %f %F become the address (one argument), %% a
// percent sign, other codes nothing; the address is added at the end when
// the line has no field code for it. Empty for a line that cannot be split.
std::vector<std::string> ExpandDesktopCommand(const std::string& commandLine, const std::string& url);

// Starts the program of the argument vector under SCHED_IDLE in a session of
// its own, logging "MySystem("%s")" with the arguments; with wait, waits for
// its end. False (logged) when it cannot be started.
bool MySystem(const std::vector<std::string>& command, int showCommand, bool wait);

// Reads [Veyrand] Url and CmdShow from the ini file and opens the address:
// its handler through MySystem, else the desktop's opener. An empty Url is
// logged and opens nothing.
void LaunchDefaultUrl(const std::wstring& iniPath);

} // namespace QvVeyrand
