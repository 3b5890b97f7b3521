// What the benchmarks over the tests' local http server share: a temporary
// folder whose "root" the server serves on loopback, removed with the server,
// and a set of small served files with a cache folder for their copies.
#pragma once

#include "BenchGoal.h"
#include "servers/LocalServer.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace QvBench {

class ServedFolder {
public:
    // prefix names the temporary folder, e.g. "qv-transfer-bench"; the
    // options go to the server (e.g. "--latency", "0.01").
    explicit ServedFolder(const std::string& prefix, const std::vector<std::string>& options = {})
    {
        std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
        if (!::mkdtemp(pattern.data())) std::abort();
        m_folder = pattern;
        std::filesystem::create_directories(Root());
        std::vector<std::string> arguments{"--root", Root().string()};
        arguments.insert(arguments.end(), options.begin(), options.end());
        m_server = std::make_unique<QvTest::LocalServer>("http_server.py", arguments);
        if (m_server->Port() == 0) std::abort();
    }
    ~ServedFolder()
    {
        m_server.reset();
        std::error_code ec;
        std::filesystem::remove_all(m_folder, ec);
    }
    ServedFolder(const ServedFolder&) = delete;
    ServedFolder& operator=(const ServedFolder&) = delete;

    const std::filesystem::path& Folder() const { return m_folder; }
    // What the server serves.
    std::filesystem::path Root() const { return m_folder / "root"; }
    std::string Url(const std::string& name) const
    {
        return "http://127.0.0.1:" + std::to_string(m_server->Port()) + "/" + name;
    }
    QvTest::LocalServer& Server() { return *m_server; }

private:
    std::filesystem::path m_folder;
    std::unique_ptr<QvTest::LocalServer> m_server;
};

// count files of 100 bytes each ("f000.png", ...) served from the root, and
// the folder "cache" beside it for the copies a benchmark makes.
class ServedFiles : public ServedFolder {
public:
    ServedFiles(const std::string& prefix, int count) : ServedFolder(prefix)
    {
        std::filesystem::create_directories(Folder() / "cache");
        for (int i = 0; i < count; ++i)
            std::ofstream(Root() / Name(i)) << std::string(100, static_cast<char>('a' + i % 26));
    }

    static std::string Name(int i)
    {
        char name[32];
        std::snprintf(name, sizeof name, "f%03d.png", i);
        return name;
    }
    std::string FileUrl(int i) const { return Url(Name(i)); }
    std::filesystem::path Cached(int i) const { return Folder() / "cache" / Name(i); }
};

} // namespace QvBench
