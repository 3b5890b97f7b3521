/*
 * Opens the configured default web address. LaunchDefaultUrl reads Url and CmdShow from the ini
 * file. GetUrlOpenCommand asks GIO for the default application of the address's scheme, or else of
 * the content type guessed from the file name at the end of its path. ExpandDesktopCommand turns
 * that application's command line into an argument vector that holds the address. MySystem starts
 * the vector in a new session at idle priority; when no command is built or it cannot start, the
 * address goes to QvUtils::CallShellExecute instead.
 */
#include "Veyrand/DefaultAddress.h"

#include "Platform/Profile/PrivateProfile.h"
#include "Platform/System/Process.h"
#include "Platform/Win/Encoding.h"
#include "Platform/Win/Handle.h"
#include "Platform/System/Sync.h"
#include "Utils/Log.h"
#include "Utils/ShellUtils.h"

#include <gio/gio.h>

#include <memory>

namespace QvVeyrand {
namespace {

template <class... A> void Log(const char* format, const A&... args)
{
    // Without a global log, nothing is written and nothing fails.
    if (g_pLog) g_pLog->Printf(format, args...);
}

// Largest Url length read, in characters; the buffer holds one more for the terminator.
constexpr int kUrlLimit = 2084;

struct UnrefObject {
    // Lets a unique_ptr drop its GAppInfo reference with g_object_unref.
    void operator()(gpointer object) const { g_object_unref(object); }
};
using AppInfo = std::unique_ptr<GAppInfo, UnrefObject>;

AppInfo HandlerOf(const std::string& url)
{
    std::unique_ptr<char, decltype(&g_free)> scheme(g_uri_parse_scheme(url.c_str()), g_free);
    if (scheme) {
        if (GAppInfo* info = g_app_info_get_default_for_uri_scheme(scheme.get())) return AppInfo(info);
    }
    // The type of the path's extension ("page.htm").
    GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr);
    // An address GLib cannot parse as a URI has no path to guess from.
    if (!uri) return nullptr;
    std::unique_ptr<char, decltype(&g_free)> name(g_path_get_basename(g_uri_get_path(uri)), g_free);
    g_uri_unref(uri);
    // A last segment without a dot, such as "/docs", has no extension, so no type is guessed.
    if (!name || std::string(name.get()).find('.') == std::string::npos) return nullptr;
    gboolean uncertain = FALSE;
    // The guess uses the file name alone, with no data, and the uncertainty flag is not looked at.
    std::unique_ptr<char, decltype(&g_free)> type(g_content_type_guess(name.get(), nullptr, 0, &uncertain), g_free);
    if (!type) return nullptr;
    return AppInfo(g_app_info_get_default_for_type(type.get(), FALSE));
}

} // namespace

std::vector<std::string> ExpandDesktopCommand(const std::string& commandLine, const std::string& url)
{
    gint count = 0;
    gchar** parts = nullptr;
    // A line that g_shell_parse_argv cannot split, such as one with an unbalanced quote, gives an
    // empty vector, meaning no command.
    if (!g_shell_parse_argv(commandLine.c_str(), &count, &parts, nullptr)) return {};
    std::vector<std::string> command;
    bool placed = false;
    for (gint i = 0; i < count; ++i) {
        const std::string part = parts[i];
        // A code that stands alone is the address as one argument.
        if (part == "%u" || part == "%U" || part == "%f" || part == "%F") {
            // Only the first standalone code inserts the address; later standalone codes are
            // dropped.
            if (!placed) command.push_back(url);
            placed = true;
            continue;
        }
        std::string expanded;
        for (std::size_t k = 0; k < part.size(); ++k) {
            // A '%' at the very end of an argument is kept as it is.
            if (part[k] != '%' || k + 1 == part.size()) {
                expanded += part[k];
                continue;
            }
            const char code = part[++k];
            if (code == '%')
                expanded += '%';
            else if (code == 'u' || code == 'U' || code == 'f' || code == 'F') {
                expanded += url;
                placed = true;
            }
            // %i, %c, %k and the deprecated codes give nothing.
        }
        // An argument that expands to nothing, such as "%i", is dropped; an argument written empty
        // in the line (quoted "") is kept.
        if (!expanded.empty() || part.empty()) command.push_back(expanded);
    }
    g_strfreev(parts);
    // An empty command stays empty, so the address is never the program itself.
    if (!command.empty() && !placed) command.push_back(url);
    return command;
}

std::vector<std::string> GetUrlOpenCommand(const std::string& url)
{
    const AppInfo handler = HandlerOf(url);
    if (!handler) return {};
    // GIO owns this string, which stays valid while handler holds its reference.
    const char* line = g_app_info_get_commandline(handler.get());
    if (!line) return {};
    return ExpandDesktopCommand(line, url);
}

bool MySystem(const std::vector<std::string>& command, int showCommand, bool wait)
{
    std::string shown;
    for (const std::string& argument : command)
        shown += (shown.empty() ? "" : " ") + argument;
    Log("MySystem(\"%s\")", shown.c_str());
    if (command.empty()) return false;
    // The show command has no meaning for another program here; it is logged.
    Log("  nCmdShow = %d", showCommand);
    QvPlatform::ProcessStart start;
    start.program = command.front();
    start.arguments.assign(command.begin() + 1, command.end());
    start.newSession = true;
    start.idlePriority = true;
    HANDLE process = QvPlatform::StartProcess(start);
    if (!process) {
        if (g_pLog) g_pLog->LogLastError(QvPlatform::fmt::Narrow("CreateProcessW(\"%hs\")", shown.c_str()).c_str(), nullptr);
        return false;
    }
    // With wait, the call blocks until the process ends; otherwise the handle is closed at once
    // and the process runs on.
    if (wait) WaitForSingleObject(process, INFINITE);
    CloseHandle(process);
    return true;
}

void LaunchDefaultUrl(const std::wstring& iniPath)
{
    Log("CVeyrand::LaunchDefaultUrl()");
    // A stored value longer than kUrlLimit characters is cut to that length by
    // GetPrivateProfileStringW.
    std::wstring buffer(kUrlLimit + 1, L'\0');
    GetPrivateProfileStringW(L"Veyrand", L"Url", L"", buffer.data(), kUrlLimit + 1, iniPath.c_str());
    // Only the text up to the first NUL is converted, so the buffer's unused tail is dropped.
    const std::string url = QvPlatform::WideToUtf8(std::wstring_view(buffer.c_str()));
    // 3 is used when CmdShow is missing.
    const int show = static_cast<int>(GetPrivateProfileIntW(L"Veyrand", L"CmdShow", 3, iniPath.c_str()));
    if (url.empty()) {
        Log("  no default web address ([Veyrand] Url is empty)");
        return;
    }
    // The shell opener is the fallback both when no handler command was built (MySystem gets an
    // empty vector) and when the process could not start.
    if (MySystem(GetUrlOpenCommand(url), show, false)) return;
    QvUtils::CallShellExecute(url.c_str(), show);
}

} // namespace QvVeyrand
