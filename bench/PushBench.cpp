// What a push costs from the server to its effect, over loopback against the
// tests' push server (push_server.py) and, for the Pusher channel, the mock
// cloud service that authorises it, both started here on 127.0.0.1. The
// server's "relay" connection forwards each message the benchmark sends at
// once to the channel's connection, so no control-file polling is measured.
//
// - BM_PushedTemplateUntilPainted: a template push message (values for
//   "template.chn" of templates.zip) from the server until the pushed
//   channel's slide is painted in a 1920 x 1080 frame on the GUI thread (the
//   benchmark's thread, which runs the posted task and paints). Against
//   BM_LocalTemplateUntilPainted: the same message handed to a second push
//   channel without a connection (its OnMessage on this thread), posted and
//   painted the same way ("ratio_to_local").
// - BM_PusherSlideUpdatedUntilRequest: "slide.updated" over the subscribed
//   Pusher channel until the engine's monitor thread starts the update it
//   asks for. Against BM_DirectSlideUpdatedUntilRequest: the engine's
//   OnMessage called directly ("ratio_to_direct").

#include "Common/cloud/CloudHttp.h"
#include "Common/cloud/GuiTaskQueue.h"
#include "Common/cloud/PushChannelManager.h"
#include "Common/cloud/PusherManager.h"
#include "Common/cloud/RestClient.h"
#include "Common/update/PlayerEngineOrvex.h"
#include "Lib/model/ChannelModel.h"
#include "Platform/Net/WebSocket.h"
#include "Platform/Win/Encoding.h"
#include "ServedFolder.h"
#include "SlideBenchSupport.h"
#include "Utils/OrvexSettings.h"
#include "Utils/PlayerSettingsManager.h"
#include "servers/LocalServer.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using QvBench::NsPerIteration;

namespace {

const char* const kTemplate = "CHNL 1003\n"
                              "SLIDE \"[Title]\"\n"
                              "BEGIN\n"
                              "  OBJECT_BEGIN\n"
                              "    TEXT \"[Title] in [Zone]\"\n"
                              "    RECTANGLE \"headline\" 0 0 1000 1000\n"
                              "  OBJECT_END\n"
                              "  SECONDS 10\n"
                              "END\n";
const char* const kMessage = "<alert><Code>1</Code><Title>Fire drill</Title><Zone>North</Zone></alert>";
const char* const kChannel = "private-player.P-1";
const char* const kSignature = "key:signature";

// Waits (bounded) for a condition that the servers make true; aborts the
// program when it never does, as a broken setup would give no figures.
void AwaitOrAbort(const std::function<bool()>& condition)
{
    for (int i = 0; i < 2000 && !condition(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!condition()) std::abort();
}

// The settings file in the folder, with the program's home folder below it:
// nothing of the benchmark lands in the real home.
std::wstring SettingsIn(const fs::path& folder, const char* name)
{
    ::setenv("QV_HOME", (folder / "home").c_str(), 1);
    return (folder / name).wstring();
}

// The time of one step, each iteration one step.
double Measure(benchmark::State& state, const std::function<void()>& step)
{
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        step();
    return NsPerIteration(std::chrono::steady_clock::now() - start, state.iterations());
}

bool JournalHas(const QvTest::LocalServer& server, const std::string& text)
{
    for (const std::string& line : server.Journal())
        if (line.find(text) != std::string::npos) return true;
    return false;
}

// A push server whose first connection follows the script and whose later
// connections relay, with the relay connection open once the first one is.
class PushServer {
public:
    PushServer(const fs::path& folder, const std::string& script, const std::string& ready)
        : m_control(folder / "push-control.json")
    {
        std::ofstream(m_control) << R"({"connections": [)" << script << R"(, {"relay": true}]})";
        m_server = std::make_unique<QvTest::LocalServer>("push_server.py",
                                                         std::vector<std::string>{"--control", m_control.string()});
        if (m_server->Port() == 0) std::abort();
        m_ready = ready;
    }
    std::wstring Url(const std::wstring& path) const
    {
        return L"ws://127.0.0.1:" + std::to_wstring(m_server->Port()) + path;
    }
    // Once the channel's connection shows the text in the journal, the relay connects.
    void OpenRelay()
    {
        AwaitOrAbort([&] { return JournalHas(*m_server, m_ready); });
        m_relay = QvPlatform::Net::WebSocket::FromUrl("ws://127.0.0.1:" + std::to_string(m_server->Port()) + "/relay");
        if (!m_relay) std::abort();
    }
    void Push(const std::string& text)
    {
        m_relay->Send(text);
        m_relay->Poll(0);
    }

private:
    fs::path m_control;
    std::unique_ptr<QvTest::LocalServer> m_server;
    std::string m_ready;
    std::unique_ptr<QvPlatform::Net::WebSocket> m_relay;
};

// ---- the template push channel --------------------------------------------------------------------

// The application: keeps the pushed channel; painting it is the benchmark's.
class App : public QvCommon::ILumivueApp {
public:
    void OnChannelRead(std::unique_ptr<ChannelModel> pushed, const std::vector<CStringW>&) override
    {
        channel = std::move(pushed);
    }
    void PopUpIfNeeded(bool) override {}
    void doReadSlides() override {}
    void SetSlideFilterMode(int, bool) override {}

    std::unique_ptr<ChannelModel> channel;
};

class TemplateSite {
public:
    TemplateSite()
        : m_folder("qv-push-bench"),
          m_push(m_folder.Folder(), R"({"echo": false})", R"("event": "handshake")"),
          m_settings(SettingsIn(m_folder.Folder(), "Quorvan.ini")),
          m_localSettings(SettingsIn(m_folder.Folder(), "Local.ini"))
    {
        const fs::path data = m_folder.Folder() / "data";
        fs::create_directories(data);
        const std::string zipScript = "import sys, zipfile\n"
                                      "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                                      "    z.writestr('template.chn', sys.argv[2])\n";
        if (!QvTest::RunProgram({"/usr/bin/python3", "-c", zipScript, (data / "templates.zip").string(), kTemplate}))
            std::abort();
        Configure(m_settings, m_push.Url(L"/push"), data);
        Configure(m_localSettings, L"", data);
        m_remote.Init(&m_settings, &m_app, &m_gui);
        m_local.Init(&m_localSettings, &m_app, &m_gui);
        m_push.OpenRelay();
    }

    // A message from the server until its channel is painted.
    void PushAndPaint()
    {
        m_push.Push(kMessage);
        RunAndPaint();
    }
    // The same message handed over here.
    void PostAndPaint()
    {
        m_local.OnMessage(QvPlatform::Utf8ToWide(kMessage));
        RunAndPaint();
    }

private:
    static void Configure(QvUtils::PlayerSettingsManager& settings, const std::wstring& url, const fs::path& data)
    {
        QvUtils::GeneralSettingsManager& general = settings.GetGeneralSettingsManager();
        QvUtils::GeneralSettings local = general.GetLocal();
        local.WebSocketUrl = url;
        local.UniquePlayerId = L"P-1";
        general.SetLocal(local);
        general.SetProgramDataFolder(data.wstring());
    }
    void RunAndPaint()
    {
        if (!m_gui.RunNext()) std::abort();
        if (!m_app.channel || m_app.channel->GetSlides().empty()) std::abort();
        const ChannelModel::SlidePtr slide = m_app.channel->GetSlides().front();
        m_screen.Prepare(slide);
        m_screen.DrawFrame(slide, {});
    }

    QvBench::ServedFolder m_folder;
    PushServer m_push;
    QvUtils::PlayerSettingsManager m_settings;
    QvUtils::PlayerSettingsManager m_localSettings;
    QvTest::GuiTaskQueue m_gui; // this thread runs what the channels post
    App m_app;
    QvBench::ScreenRenderer m_screen;
    QvCommon::PushChannelManager m_local;
    QvCommon::PushChannelManager m_remote; // last: its thread ends first
};

TemplateSite& TheTemplateSite()
{
    static TemplateSite site;
    return site;
}

double g_localPaintNs = 0;

void BM_LocalTemplateUntilPainted(benchmark::State& state)
{
    TemplateSite& site = TheTemplateSite();
    g_localPaintNs = Measure(state, [&] { site.PostAndPaint(); });
}
BENCHMARK(BM_LocalTemplateUntilPainted)->Unit(benchmark::kMillisecond);

void BM_PushedTemplateUntilPainted(benchmark::State& state)
{
    TemplateSite& site = TheTemplateSite();
    const double ns = Measure(state, [&] { site.PushAndPaint(); });
    if (g_localPaintNs > 0) state.counters["ratio_to_local"] = ns / g_localPaintNs;
}
BENCHMARK(BM_PushedTemplateUntilPainted)->Unit(benchmark::kMillisecond);

// ---- the Pusher channel ----------------------------------------------------------------------------

// An engine whose update only counts: the time until the monitor thread starts it.
class CountingEngine : public QvCommon::PlayerEngineOrvex {
public:
    ~CountingEngine() override { StopMonitorThread(); }
    int Update(BYTE) override
    {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            ++m_updates;
        }
        m_updated.notify_one();
        return QvCommon::enUpdateAction_NoChanges;
    }
    std::size_t Updates()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_updates;
    }
    void AwaitUpdates(std::size_t count)
    {
        std::unique_lock<std::mutex> lock(m_lock);
        if (!m_updated.wait_for(lock, std::chrono::seconds(20), [&] { return m_updates >= count; })) std::abort();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_updated;
    std::size_t m_updates = 0;
};

class Credentials : public Orvex::IPusherCredentialSource {
public:
    Orvex::PusherCredentials GetPusherCredentials() override { return value; }
    Orvex::PusherCredentials value;
};

class PusherSite {
public:
    PusherSite()
        : m_folder("qv-pusher-bench"),
          m_push(m_folder.Folder(),
                 std::string(R"({"pusher": {"socket_id": "1.2", "signature": ")") + kSignature + R"("}})",
                 "pusher_internal:subscription_succeeded"),
          m_settings(SettingsIn(m_folder.Folder(), "Quorvan.ini"))
    {
        m_cloud = std::make_unique<QvTest::LocalServer>(
            "cloud_mock.py", std::vector<std::string>{"--root", m_folder.Root().string()});
        if (m_cloud->Port() == 0) std::abort();
        const std::wstring api = L"http://127.0.0.1:" + std::to_wstring(m_cloud->Port()) + L"/acme/";
        QvUtils::GeneralSettings general = m_settings.GetGeneralSettingsManager().GetLocal();
        general.SetOrvexPlayer(true);
        general.UniquePlayerId = L"P-1";
        m_settings.GetGeneralSettingsManager().SetLocal(general);
        QvUtils::OrvexSettings& orvex = m_settings.GetOrvexSettings();
        orvex.SetApiUrl(api);
        orvex.SetPusherUrl(m_push.Url(L"/app"));

        // A token of the service for the channel's authorisation.
        std::wstring answer;
        Orvex::RestClient client(m_settings);
        if (!client.DoHttpRequest(api + L"v1/api/players/login", L"POST", Orvex::kPlayerUserAgent,
                                  LR"({"data":{"id":"p"}})", L"", &answer))
            std::abort();
        const std::optional<std::wstring> token = Orvex::TokenOfLoginAnswer(answer);
        if (!token) std::abort();
        m_credentials.value = {api, *token};

        m_engine.StartMonitorThread();
        m_pusher.Init(&m_settings, &m_engine, &m_credentials);
        m_pusher.Start();
        m_push.OpenRelay();
    }
    ~PusherSite() { m_pusher.StopThread(true); }

    void PushSlideUpdated()
    {
        const std::size_t next = m_engine.Updates() + 1;
        m_push.Push(std::string(R"({"event":"slide.updated","channel":")") + kChannel + R"(","data":"{}"})");
        m_engine.AwaitUpdates(next);
    }
    void CallOnMessage()
    {
        const std::size_t next = m_engine.Updates() + 1;
        m_engine.OnMessage({QvPlatform::Utf8ToWide(kChannel), L"slide.updated", L"{}"});
        m_engine.AwaitUpdates(next);
    }

private:
    QvBench::ServedFolder m_folder;
    PushServer m_push;
    std::unique_ptr<QvTest::LocalServer> m_cloud;
    QvUtils::PlayerSettingsManager m_settings;
    Credentials m_credentials;
    CountingEngine m_engine;
    Orvex::PusherManager m_pusher; // last: stopped first
};

PusherSite& ThePusherSite()
{
    static PusherSite site;
    return site;
}

double g_directNs = 0;

void BM_DirectSlideUpdatedUntilRequest(benchmark::State& state)
{
    PusherSite& site = ThePusherSite();
    g_directNs = Measure(state, [&] { site.CallOnMessage(); });
}
BENCHMARK(BM_DirectSlideUpdatedUntilRequest)->Unit(benchmark::kMicrosecond);

void BM_PusherSlideUpdatedUntilRequest(benchmark::State& state)
{
    PusherSite& site = ThePusherSite();
    const double ns = Measure(state, [&] { site.PushSlideUpdated(); });
    if (g_directNs > 0) state.counters["ratio_to_direct"] = ns / g_directNs;
}
BENCHMARK(BM_PusherSlideUpdatedUntilRequest)->Unit(benchmark::kMicrosecond);

} // namespace
