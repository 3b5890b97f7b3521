// The replay program of the channel reader's fuzz target, built with the
// project's compiler and sanitizers: it runs the target over every file of
// the seed corpus and then over a fixed number of seeded mutations of them,
// so that every input the fuzzer once found stays fixed and the grammar's
// corners are walked on every CI run.
//
//   ChannelReader_replay [--mutations N] [--seed S] [--only M] [--save FILE] <file or folder>...
//
// When an input ends the process (a sanitizer report, an escaped exception,
// a crash), its origin is printed and its bytes are saved to
// ./channel-replay-failure.chn; "--only M --save FILE" writes mutation M again.
#include "Lib/reader/ChannelScanner.h"
#include "Platform/Win/Encoding.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

// The sanitizers end the process with abort() after their report, so that
// the handler below names the input whatever the runtime that found it.
extern "C" const char* __asan_default_options() { return "abort_on_error=1"; }
extern "C" const char* __ubsan_default_options() { return "abort_on_error=1:print_stacktrace=1"; }

namespace fs = std::filesystem;

namespace {

struct Input {
    std::string origin;
    std::string bytes;
};

// What runs now, for the report when the process dies.
const Input* g_current = nullptr;

void WriteAll(int fd, std::string_view text)
{
    while (!text.empty()) {
        const ssize_t written = ::write(fd, text.data(), text.size());
        if (written <= 0) return;
        text.remove_prefix(static_cast<std::size_t>(written));
    }
}

// Plain system calls only: the process is in a signal handler.
void ReportCurrent(int signal)
{
    if (g_current) {
        WriteAll(STDERR_FILENO, "\nfailing input: ");
        WriteAll(STDERR_FILENO, g_current->origin);
        WriteAll(STDERR_FILENO, ", saved to channel-replay-failure.chn\n");
        const int fd = ::open("channel-replay-failure.chn", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd >= 0) {
            WriteAll(fd, g_current->bytes);
            ::close(fd);
        }
    }
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void Run(const Input& input)
{
    g_current = &input;
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.bytes.data()), input.bytes.size());
    g_current = nullptr;
}

std::string ReadBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Collect(const fs::path& path, std::vector<Input>& corpus)
{
    if (fs::is_directory(path)) {
        std::vector<fs::path> files;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(path))
            if (entry.is_regular_file()) files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        for (const fs::path& file : files)
            corpus.push_back({file.string(), ReadBytes(file)});
    } else {
        corpus.push_back({path.string(), ReadBytes(path)});
    }
}

// Seeded edits of one corpus file: bytes changed, inserted, dropped and
// repeated, keywords of the table and the characters that steer the scanner
// put in, and pieces of another file spliced in.
class Mutator {
public:
    Mutator(const std::vector<Input>& corpus, std::uint32_t seed) : m_corpus(corpus), m_random(seed)
    {
        for (const QvLib::ChannelKeyword& keyword : QvLib::ChannelKeywords())
            m_keywords.push_back(QvPlatform::WideToUtf8(std::wstring(keyword.text)) + " ");
    }

    std::string Next()
    {
        std::string text = m_corpus[Pick(m_corpus.size())].bytes;
        for (std::size_t edits = 1 + Pick(8); edits > 0; --edits)
            Edit(text);
        return text;
    }

private:
    std::size_t Pick(std::size_t count) { return count == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, count - 1)(m_random); }

    void Edit(std::string& text)
    {
        static constexpr std::string_view kSteering = "\"^$([{}])%+-.,:/\\\n\r\t 0123456789\x1A";
        static constexpr std::string_view kEncodingPieces[] = {"\xC3\xA9", "\xE2\x82\xAC", "\xE2\x82", "\xEF\xBB\xBF", "\xFF"};
        const std::size_t at = Pick(text.size() + 1);
        const std::size_t length = 1 + Pick(64);
        switch (Pick(9)) {
        case 0: text.insert(at, 1, kSteering[Pick(kSteering.size())]); break;
        case 1: if (at < text.size()) text[at] = kSteering[Pick(kSteering.size())]; break;
        case 2: if (at < text.size()) text[at] = static_cast<char>(Pick(256)); break;
        case 3: text.erase(std::min(at, text.size()), length); break;
        case 4: text.insert(at, m_keywords[Pick(m_keywords.size())]); break;
        case 5: text.insert(at, kEncodingPieces[Pick(std::size(kEncodingPieces))]); break;
        case 6: // a run of one steering character, as deep nesting or long words need
            text.insert(at, std::string(length * (1 + Pick(4)), kSteering[Pick(kSteering.size())]));
            break;
        case 7: // a piece of this text repeated somewhere else
            if (at < text.size()) text.insert(Pick(text.size() + 1), text.substr(at, length));
            break;
        default: { // a piece of another corpus file
            const std::string& other = m_corpus[Pick(m_corpus.size())].bytes;
            const std::size_t from = Pick(other.size() + 1);
            text.insert(at, other.substr(from, length * 4));
        }
        }
    }

    const std::vector<Input>& m_corpus;
    std::mt19937 m_random;
    std::vector<std::string> m_keywords;
};

[[noreturn]] void Usage()
{
    std::fprintf(stderr, "usage: ChannelReader_replay [--mutations N] [--seed S] [--only M] [--save FILE] "
                         "<file or folder>...\n");
    std::exit(2);
}

} // namespace

int main(int argc, char** argv)
{
    long mutations = 0;
    long only = -1;
    std::uint32_t seed = 1;
    std::string save;
    std::vector<Input> corpus;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        const bool hasValue = i + 1 < argc;
        if (argument == "--mutations" && hasValue) mutations = std::strtol(argv[++i], nullptr, 10);
        else if (argument == "--seed" && hasValue) seed = static_cast<std::uint32_t>(std::strtoul(argv[++i], nullptr, 10));
        else if (argument == "--only" && hasValue) only = std::strtol(argv[++i], nullptr, 10);
        else if (argument == "--save" && hasValue) save = argv[++i];
        else if (argument.starts_with("--")) Usage();
        else Collect(argument, corpus);
    }
    if (corpus.empty()) Usage();

    for (const int signal : {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL})
        std::signal(signal, ReportCurrent);

    if (only < 0)
        for (const Input& input : corpus)
            Run(input);
    Mutator mutator(corpus, seed);
    const long last = only >= 0 ? only : mutations - 1;
    for (long round = 0; round <= last; ++round) {
        Input input{"mutation " + std::to_string(round) + " of seed " + std::to_string(seed), mutator.Next()};
        if (only >= 0 && round != only) continue;
        if (!save.empty()) std::ofstream(save, std::ios::binary) << input.bytes;
        Run(input);
    }
    std::printf("%zu corpus files and %ld mutations read without a fault\n", only < 0 ? corpus.size() : 0,
                only < 0 ? mutations : 1);
    return 0;
}
