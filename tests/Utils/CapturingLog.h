// A logger for tests: installs itself as the process's logger for its
// lifetime and keeps every line with the category it was written under
// (none for the unmasked writes). The enabled mask decides what the masked
// writes let through, as the real logger's does.
#pragma once

#include "Platform/Win/Encoding.h"
#include "Platform/Win/Error.h"
#include "Utils/Log.h"

#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace QvTest {

class CapturingLog final : public QvUtils::ILog {
public:
    struct Line {
        std::optional<DWORD> mask; // none: written without a category
        std::string text;

        bool operator==(const Line&) const = default;
        friend void PrintTo(const Line& line, std::ostream* out)
        {
            *out << (line.mask ? QvPlatform::fmt::Narrow("[%x] ", *line.mask) : std::string("[-] ")) << line.text;
        }
    };

    explicit CapturingLog(DWORD enabled = 0xFFFFFFFF) : m_enabled(enabled), m_previous(g_pLog) { g_pLog = this; }
    ~CapturingLog() override { g_pLog = m_previous; }
    CapturingLog(const CapturingLog&) = delete;
    CapturingLog& operator=(const CapturingLog&) = delete;

    std::vector<Line> lines;

    std::vector<std::string> Texts() const
    {
        std::lock_guard lock(m_lock);
        std::vector<std::string> texts;
        for (const Line& line : lines)
            texts.push_back(line.text);
        return texts;
    }
    void Clear()
    {
        std::lock_guard lock(m_lock);
        lines.clear();
    }

    void WriteRaw(const char* text) override { Add(std::nullopt, text); }
    void Write(DWORD mask, const wchar_t* text) override { AddMasked(mask, QvPlatform::WideToUtf8(text)); }
    void Write(DWORD mask, const char* text) override { AddMasked(mask, text); }
    void Write(const wchar_t* text) override { Add(std::nullopt, QvPlatform::WideToUtf8(text)); }
    void Write(const char* text) override { Add(std::nullopt, text); }
    void PrintfArgs(DWORD mask, const char* format, std::span<const Arg> args) override
    {
        AddMasked(mask, QvPlatform::fmt::FormatA(format, args));
    }
    void PrintfArgs(const char* format, std::span<const Arg> args) override
    {
        Add(std::nullopt, QvPlatform::fmt::FormatA(format, args));
    }
    void PrintfArgs(DWORD mask, const wchar_t* format, std::span<const Arg> args) override
    {
        AddMasked(mask, QvPlatform::WideToUtf8(QvPlatform::fmt::FormatW(format, args)));
    }
    void PrintfArgs(const wchar_t* format, std::span<const Arg> args) override
    {
        Add(std::nullopt, QvPlatform::WideToUtf8(QvPlatform::fmt::FormatW(format, args)));
    }
    // "LastError <context> <module> <code>", so that tests see all three.
    void LogLastError(const char* context, const char* module) override { LogError(GetLastError(), context, module); }
    void LogLastError(const wchar_t* context, const char* module) override
    {
        LogError(GetLastError(), QvPlatform::WideToUtf8(context).c_str(), module);
    }
    void LogLastError() override { LogError(GetLastError(), nullptr, nullptr); }
    void LogError(DWORD code, const char* context, const char* module) override
    {
        Add(QvUtils::LOGFLAG_ERROR, "LastError " + std::string(context ? context : "") + " " +
                                        std::string(module ? module : "") + " " + std::to_string(code));
    }
    bool IsEnabled(DWORD mask) const override { return (mask & m_enabled) != 0; }
    bool IsFileOpen() const override { return true; }
    bool SetTimestamps(bool) override { return true; }
    void SetSink(QvUtils::IDisplayErrors*) override {}
    void ClearSink() override {}
    void DebugPrintfArgs(const char*, std::span<const Arg>) override {}

private:
    // Threads of the code under test (a push channel's, a report's) log too.
    void Add(std::optional<DWORD> mask, std::string text)
    {
        std::lock_guard lock(m_lock);
        lines.push_back({mask, std::move(text)});
    }
    void AddMasked(DWORD mask, std::string text)
    {
        if (IsEnabled(mask)) Add(mask, std::move(text));
    }

    mutable std::mutex m_lock;
    DWORD m_enabled;
    QvUtils::ILog* m_previous;
};

} // namespace QvTest
