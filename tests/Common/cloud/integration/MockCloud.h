// The cloud service for the client tests: cloud_mock.py on 127.0.0.1 (http,
// or https with a CA of the test's own), a second instance as the origin of
// external files, a control file for per-path behaviours, and settings whose
// service address points at the first instance.
#pragma once

#include "Platform/Net/CurlSession.h"
#include "Platform/Win/Encoding.h"
#include "Utils/CapturingLog.h"
#include "Utils/OrvexSettings.h"
#include "Utils/PlayerInfoManager.h"
#include "Utils/PlayerSettingsManager.h"
#include "servers/LocalServer.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

namespace QvTest {

// Made once per test program: openssl is slow.
inline const std::filesystem::path& CloudCertificates()
{
    static const std::filesystem::path folder = [] {
        std::filesystem::path path = Home() / "cloud-certificates";
        std::filesystem::create_directories(path);
        return MakeTestCertificates(path) ? path : std::filesystem::path();
    }();
    return folder;
}

class MockCloud {
public:
    explicit MockCloud(bool https, std::vector<std::string> extra = {}) : m_https(https)
    {
        std::filesystem::create_directories(root / "files");
        other = Start({});
        std::vector<std::string> arguments = {"--other-origin", OtherOrigin(), "--user", "alice",
                                              "--password", "pässword 1", "--reject-tenant", "rejected"};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        api = Start(arguments);
    }

    std::string Origin() const { return Origin(*api); }
    std::string OtherOrigin() const { return Origin(*other); }
    std::wstring WOrigin() const { return QvPlatform::Utf8ToWide(Origin()); }

    // The behaviour of one path ("/v1/api/login": "status-500"), or none.
    void SetBehaviour(const std::string& path, const std::string& behaviour)
    {
        if (behaviour.empty())
            m_paths.erase(path);
        else
            m_paths[path] = behaviour;
        WriteControl();
    }
    void SetTokenLifetime(int seconds)
    {
        m_lifetime = seconds;
        WriteControl();
    }
    void Stop() { api.reset(); }
    // A token the service accepts: one of its player logins (left out of the journal).
    std::string LoginToken() const
    {
        QvPlatform::Net::Request request;
        request.url = Origin() + "/acme/v1/api/players/login";
        request.verb = QvPlatform::Net::Verb::Post;
        request.body = R"({"data":{"id":"p"}})";
        QvPlatform::Net::TextSink sink;
        QvPlatform::Net::TransferOptions options;
        if (m_https) options.caFile = (CloudCertificates() / "ca.pem").string();
        QvPlatform::Net::Session(options).Perform(request, &sink);
        api->ClearJournal();
        const auto at = sink.text.find("\"token\":\"");
        return at == std::string::npos ? "" : sink.text.substr(at + 9, sink.text.find('"', at + 9) - at - 9);
    }

    TempDir root;
    std::unique_ptr<LocalServer> other;
    std::unique_ptr<LocalServer> api;

private:
    std::unique_ptr<LocalServer> Start(std::vector<std::string> arguments)
    {
        std::vector<std::string> all = {"--root", root.path().string(), "--control", (root / "control.json").string(),
                                        "--stall", "30"};
        if (m_https) {
            const std::filesystem::path& certs = CloudCertificates();
            all.insert(all.end(), {"--cert", (certs / "server.pem").string(), "--key", (certs / "server.key").string()});
        }
        all.insert(all.end(), arguments.begin(), arguments.end());
        return std::make_unique<LocalServer>("cloud_mock.py", all);
    }
    std::string Origin(const LocalServer& server) const
    {
        return std::string(m_https ? "https" : "http") + "://127.0.0.1:" + std::to_string(server.Port());
    }
    void WriteControl()
    {
        std::string text = "{\"token_lifetime\": " + std::to_string(m_lifetime) + ", \"paths\": {";
        bool first = true;
        for (const auto& [path, behaviour] : m_paths) {
            text += (first ? "\"" : ", \"") + path + "\": \"" + behaviour + "\"";
            first = false;
        }
        std::ofstream(root / "control.json", std::ios::trunc) << text << "}}";
    }

    bool m_https;
    int m_lifetime = 3600;
    std::map<std::string, std::string> m_paths;
};

// A cloud edition's settings against the mock: its service address (with or
// without the tenant placeholder), the test CA, a configured user agent, a
// credential key and a credential folder of the test's own.
class CloudSettings {
public:
    CloudSettings(const MockCloud& cloud, const std::wstring& path, bool https)
    {
        Apply(settings, folder.path(), cloud, path, https);
    }
    ~CloudSettings() { QvUtils::PlayerInfoManager::SetMachineIdFile(""); }

    // The same on any settings manager (the application's own), with the
    // machine id and the credentials in the folder; the caller ends the
    // machine id file's use.
    static void Apply(QvUtils::PlayerSettingsManager& settings, const std::filesystem::path& folder,
                      const MockCloud& cloud, const std::wstring& path, bool https)
    {
        QvUtils::PlayerInfoManager::SetMachineIdFile(MachineIdFile(folder));
        QvUtils::GeneralSettings general = settings.GetGeneralSettingsManager().GetLocal();
        general.SetOrvexPlayer(true);
        general.UserAgentString = L"Signage Agent/2.0";
        general.InstallationId = L"INSTALL-42";
        general.TransferConnectTimeout = 5;
        general.TransferStallTimeout = 5;
        if (https) general.TransferCaFile = (CloudCertificates() / "ca.pem").wstring();
        settings.GetGeneralSettingsManager().SetLocal(general);
        QvUtils::OrvexSettings& orvex = settings.GetOrvexSettings();
        orvex.SetApiUrl(cloud.WOrigin() + path);
        Configure(orvex, folder);
    }

    // The same credential file and key as these settings.
    static void Configure(QvUtils::OrvexSettings& orvex, const std::filesystem::path& folder)
    {
        orvex.SetCredentialKey(L"0123456789abcdef");
        orvex.SetCredentialsFolder((folder / "Store").wstring());
    }
    void SetGeneral(const std::function<void(QvUtils::GeneralSettings&)>& change)
    {
        QvUtils::GeneralSettings general = settings.GetGeneralSettingsManager().GetLocal();
        change(general);
        settings.GetGeneralSettingsManager().SetLocal(general);
    }
    QvUtils::OrvexCredentials& Credentials() { return settings.GetOrvexSettings().GetCredentials(); }

    TempDir folder;
    QvUtils::PlayerSettingsManager settings{(folder.path() / "Quorvan.ini").wstring()};

private:
    static std::string MachineIdFile(const std::filesystem::path& folder)
    {
        const std::filesystem::path file = folder / "machine-id";
        std::ofstream(file) << "0123456789abcdef0123456789abcdef\n";
        return file.string();
    }
};

// No log line holds a token of the mock (every JWT starts "eyJ") or the password.
inline void ExpectNoSecretsLogged(const CapturingLog& log)
{
    for (const std::string& text : log.Texts()) {
        EXPECT_EQ(text.find("eyJ"), std::string::npos) << text;
        EXPECT_EQ(text.find("pässword"), std::string::npos) << text;
    }
}

} // namespace QvTest
