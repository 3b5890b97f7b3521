// The template push channel: messages a server pushes over WebSocketUrl are
// small XML documents of named values; each child element of the root is one
// value. The values fill the placeholders "[name]" of "template.chn" from the
// program-data folder's "templates.zip", the filled text is read as a channel
// whose colour and text variables of the same names take the values too, and
// the channel is handed to the application, which shows it in place of its
// own. A "Code" element holding "0" ends the pushed channel instead: the
// application reads its own channel again.
//
// Rules beyond that:
// - A value is written into the channel text as its placeholder's place
//   needs it (QvLib::FillChannelPlaceholders: escaped in a string, refused
//   where the place cannot hold it whole), so that reading the filled text
//   gives exactly the pushed text there and nothing else: a value cannot
//   end its string or group and add statements, objects or branches. A
//   refused value is logged and its placeholders stay as written.
// - template.chn is decoded as every text file (DecodeTextFile: a byte-order
//   mark, else UTF-8 when valid, else the legacy code page), CR LF read as
//   LF; it is read only up to kMaxTemplateBytes. Its references stay inside
//   its folder.
// - The archive is unpacked beside the old folder and swapped in (the
//   template manager's safe form) at the first message and again whenever
//   the archive's time or size changed since, so a newer template counts.
// - The application's operations run on the GUI thread: parsing and filling
//   happen on the WebSocket thread, then one task is posted through the
//   application's IGuiTaskPoster that reads the popup settings and calls, in
//   order, SetSlideFilterMode (when it applies), OnChannelRead and
//   PopUpIfNeeded(false); an end of the pushed channel posts doReadSlides and
//   PopUpIfNeeded(false).
// - Received messages are logged a few a minute, then counted (LineLimit).
#pragma once

#include "Common/cloud/WebSocketManager.h"
#include "Platform/Time/LineLimit.h"
#include "Platform/Win/CString.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class ChannelModel;

namespace QvUtils {
class PlayerSettingsManager;
}

namespace QvCommon {

// What the push channel asks of the application object; each call belongs to
// the GUI thread. LumivueApp has these operations.
class ILumivueApp {
public:
    virtual void OnChannelRead(std::unique_ptr<ChannelModel> channel, const std::vector<CStringW>& newAlertIds) = 0;
    virtual void PopUpIfNeeded(bool firstRead) = 0;
    virtual void doReadSlides() = 0;
    virtual void SetSlideFilterMode(int mode, bool rebuild) = 0;
    virtual ~ILumivueApp() = default;
};

// Runs a task on the GUI thread, later, in the order posted (from any thread).
class IGuiTaskPoster {
public:
    virtual void PostToGuiThread(std::function<void()> task) = 0;
    virtual ~IGuiTaskPoster() = default;
};

constexpr std::size_t kMaxTemplateBytes = std::size_t{16} << 20;

class PushChannelManager : public IWebSocketListener {
public:
    // Starts the WebSocket thread, idle until Init.
    PushChannelManager();
    // Stops the thread and waits for it; no message is handled after.
    ~PushChannelManager() override;

    // The settings are read here, on the caller's (GUI) thread, and again by
    // each posted task; the WebSocket thread gets its configuration last.
    void Init(QvUtils::PlayerSettingsManager* settings, ILumivueApp* app, IGuiTaskPoster* gui);

    void OnMessage(const std::wstring& text) override;
    void FillTemplateChannel(const std::map<std::wstring, std::wstring>& values);
    void ClearPushedChannel();

    const WebSocketManager& Connection() const { return m_connection; }

private:
    void ExtractTemplatesIfChanged(const std::filesystem::path& archive);
    void Post(std::function<void()> task);

    QvUtils::PlayerSettingsManager* m_settings = nullptr;
    ILumivueApp* m_app = nullptr;
    IGuiTaskPoster* m_gui = nullptr;
    std::wstring m_programDataFolder; // read by Init
    // The archive as last unpacked (time and size); none before.
    std::filesystem::file_time_type m_archiveTime{};
    std::uintmax_t m_archiveSize = 0;
    bool m_extracted = false;
    // The lines of received messages: a few a minute, then counted.
    QvPlatform::LineLimit m_messageLines;
    WebSocketManager m_connection; // last: its thread ends first
};

// True when the bytes start with the UTF-8 byte-order mark.
bool HasUtf8ByteOrderMark(std::string_view bytes);

// "r g b" (up to three integers, each in the base its prefix gives, cut to a
// byte; missing ones 0).
void ParseTemplateColor(const std::wstring& text, BYTE& red, BYTE& green, BYTE& blue);

} // namespace QvCommon
