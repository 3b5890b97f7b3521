#include "Common/cloud/PushChannelManager.h"

#include "Common/update/TemplateManager.h"
#include "Lib/logic/Values.h"
#include "Lib/logic/Variables.h"
#include "Lib/model/ChannelModel.h"
#include "Lib/model/PlayedSlide.h"
#include "Lib/reader/ChannelPlaceholders.h"
#include "Lib/reader/ChannelRelocation.h"
#include "Lib/reader/FullPathRelocator.h"
#include "Lib/reader/Parser.h"
#include "Platform/Files/NativePath.h"
#include "Platform/Win/Encoding.h"
#include "Utils/Log.h"
#include "Utils/PathUtils.h"
#include "Utils/PlayerSettingsManager.h"

#include <pugixml.hpp>

#include <fstream>
#include <stdexcept>

namespace QvCommon {

namespace {

constexpr std::size_t kMaxLoggedMessage = 1024;
// The priority of a pushed slide: the one the play lists treat as high.
constexpr std::int32_t kPushedPriority = 10;

// A line that quotes outside text: its control characters are escaped, so
// that it cannot end the line or forge another.
void LogQuoted(const char* prefix, const std::string& text)
{
    if (g_pLog) g_pLog->Printf("%s%s", prefix, text.c_str());
}

void LogQuotedLine(const std::string& line) { LogQuoted("", line); }

// The file's bytes, at most the cap; empty when it cannot be read.
std::string ReadTemplateFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::string bytes(kMaxTemplateBytes, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

void ReplaceAll(std::wstring& text, const std::wstring& from, const std::wstring& to)
{
    if (from.empty()) return;
    for (std::size_t at = text.find(from); at != std::wstring::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// The element's first text or CDATA child; empty without one.
std::string ElementText(const pugi::xml_node& element)
{
    for (const pugi::xml_node child : element.children())
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) return child.value();
    return {};
}

} // namespace

bool HasUtf8ByteOrderMark(std::string_view bytes) { return bytes.substr(0, 3) == "\xEF\xBB\xBF"; }

void ParseTemplateColor(const std::wstring& text, BYTE& red, BYTE& green, BYTE& blue)
{
    BYTE* parts[] = {&red, &green, &blue};
    const wchar_t* at = text.c_str();
    for (BYTE* part : parts) {
        wchar_t* end = nullptr;
        const long long value = std::wcstoll(at, &end, 0);
        *part = end == at ? 0 : static_cast<BYTE>(static_cast<unsigned long long>(value) & 0xFF);
        at = end;
    }
}

PushChannelManager::PushChannelManager()
    : m_messageLines(LogQuotedLine, [](unsigned long count) {
          return "LumivueApp::OnMessage: " + std::to_string(count) + " more received messages were not logged";
      })
{
    m_connection.AddListener(this);
    m_connection.StartThread();
}

PushChannelManager::~PushChannelManager() = default;

void PushChannelManager::Init(QvUtils::PlayerSettingsManager* settings, ILumivueApp* app, IGuiTaskPoster* gui)
{
    m_settings = settings;
    m_app = app;
    m_gui = gui;
    // The setting is written as the system writes paths ("%programdata%\..."):
    // the template is looked up where this file system has that folder.
    if (settings) {
        const std::optional<std::string> folder =
            QvPlatform::NativePath(settings->GetGeneralSettingsManager().GetProgramDataFolder());
        m_programDataFolder = folder ? QvPlatform::Utf8ToWide(*folder) : std::wstring();
    }
    // Last, so that the thread never sees the settings without the application.
    if (settings)
        m_connection.Configure(*settings);
    else
        m_connection.Configure(WebSocketManager::Config{});
}

void PushChannelManager::OnMessage(const std::wstring& text)
{
    const std::string utf8 = QvPlatform::WideToUtf8(text);
    m_messageLines.Report("LumivueApp::OnMessage: " +
                          (utf8.size() <= kMaxLoggedMessage ? utf8 : utf8.substr(0, kMaxLoggedMessage) + "..."));
    pugi::xml_document document;
    if (!document.load_buffer(utf8.data(), utf8.size(), pugi::parse_default, pugi::encoding_utf8)) return;
    std::map<std::wstring, std::wstring> values;
    for (const pugi::xml_node element : document.document_element().children(/* elements only below */)) {
        if (element.type() != pugi::node_element) continue;
        const std::wstring name = QvPlatform::Utf8ToWide(element.name());
        const std::wstring value = QvPlatform::Utf8ToWide(ElementText(element));
        if (name == L"Code") {
            if (value == L"0") {
                ClearPushedChannel();
                return;
            }
            continue;
        }
        values[name] = value;
    }
    FillTemplateChannel(values);
}

void PushChannelManager::Post(std::function<void()> task)
{
    if (m_gui) m_gui->PostToGuiThread(std::move(task));
}

void PushChannelManager::ClearPushedChannel()
{
    if (!m_app) return;
    ILumivueApp* app = m_app;
    Post([app] {
        app->doReadSlides();
        app->PopUpIfNeeded(false);
    });
}

void PushChannelManager::ExtractTemplatesIfChanged(const std::filesystem::path& archive)
{
    std::error_code ec;
    const auto time = std::filesystem::last_write_time(archive, ec);
    if (ec) return; // no archive: whatever was unpacked before stays
    const auto size = std::filesystem::file_size(archive, ec);
    if (ec || (m_extracted && time == m_archiveTime && size == m_archiveSize)) return;
    // Unpacked beside the old folder and swapped in only when complete.
    if (TemplateManager(L"").ExtractTemplates(archive.wstring(), true)) {
        m_extracted = true;
        m_archiveTime = time;
        m_archiveSize = size;
    }
}

void PushChannelManager::FillTemplateChannel(const std::map<std::wstring, std::wstring>& values)
{
    // Steps 1 to 3: the template, unpacked when new, read and decoded.
    const std::filesystem::path folder(m_programDataFolder);
    if (m_programDataFolder.empty()) return;
    ExtractTemplatesIfChanged(folder / "templates.zip");
    const std::filesystem::path templateFile = folder / "templates" / "template.chn";
    const std::string bytes = ReadTemplateFile(templateFile);
    if (bytes.empty()) return;
    std::wstring text = QvPlatform::DecodeTextFile(bytes);
    ReplaceAll(text, L"\r\n", L"\n");

    // Step 4: each value in turn, in the keys' order, on the text so far;
    // one that a place of its key cannot hold leaves the key's placeholders.
    for (const auto& [key, value] : values) {
        try {
            std::string problem;
            if (std::optional<std::wstring> filled = QvLib::FillChannelPlaceholders(text, key, value, problem))
                text = std::move(*filled);
            else
                LogQuoted("PushChannelManager::FillTemplateChannel: the value of [",
                          QvPlatform::WideToUtf8(QvPlatform::EscapeControlCharacters(key)) +
                              "] is not filled in: " + problem);
        } catch (const std::exception& e) {
            LogQuoted("PushChannelManager::FillTemplateChannel: ", e.what());
        }
    }

    // Step 5: the text as a channel.
    auto channel = std::make_unique<ChannelModel>();
    try {
        QvLib::SlideList slides;
        QvLib::CParser().ParseChannelText(channel.get(), slides, std::move(text));
        for (auto& slide : slides)
            channel->AddSlide(std::move(slide));
    } catch (const std::exception& e) {
        LogQuoted("PushChannelManager::FillTemplateChannel: ", e.what());
        return;
    }
    channel->SetChannelRead(true);

    // Step 6: colour and text variables of the values' names.
    for (const auto& slide : channel->GetSlides()) {
        QvLib::VariableManager& variables = slide->GetVariables();
        for (const auto& [key, value] : values) {
            const CStringW name(key);
            if (variables.FindColor(name)) {
                BYTE red = 0, green = 0, blue = 0;
                ParseTemplateColor(value, red, green, blue);
                variables.AddColor(
                    std::make_shared<QvLib::ColorVariable>(name, std::make_shared<QvLib::Color>(red, green, blue)));
            }
            if (const auto textVariable = variables.FindText(name)) textVariable->SetText(CStringW(value));
        }
    }

    // Step 8: references resolve against the unpacked template folder, and
    // stay inside it.
    QvLib::FullPathRelocator relocator(CStringW(templateFile.parent_path().wstring()), QvLib::ReferenceScope::Confined);
    QvLib::RelocateChannelPaths(&relocator, channel->GetSlides());

    // Steps 7 and 9 on the GUI thread, where the settings may be read.
    if (!m_app) return;
    ILumivueApp* app = m_app;
    QvUtils::PlayerSettingsManager* settings = m_settings;
    auto shared = std::make_shared<std::unique_ptr<ChannelModel>>(std::move(channel));
    Post([app, settings, shared] {
        std::unique_ptr<ChannelModel> pushed = std::move(*shared);
        const QvUtils::PlayerSectionSettings* section = settings ? &settings->GetPlayerSectionSettings() : nullptr;
        if (section && !section->GetBase().PopupBlocked) {
            for (const auto& slide : pushed->GetSlides())
                slide->GetAlertInfo().SetPriority(std::make_shared<QvLib::Number>(kPushedPriority));
            pushed->SetHasHighPrioritySlide(true);
            const QvUtils::PopupMode mode = section->GetPopup();
            if (mode == QvUtils::enSelective || mode == QvUtils::enEveryUpdate) {
                pushed->SetPopup(true);
                if (section->GetOnSelectivePopupOnlyShowHighPrioritySlides())
                    app->SetSlideFilterMode(kPushedPriority, false);
            }
        }
        app->OnChannelRead(std::move(pushed), {});
        app->PopUpIfNeeded(false);
    });
}

} // namespace QvCommon
