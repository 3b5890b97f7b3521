/*
 * Exercises the logger behind ILog and its error-text helpers on real files in a temporary folder,
 * with the clock fixed at kNow so every timestamp prefix is known in advance. The LogTest fixture
 * swaps in a manual clock, scripted message boxes and a captured debug-output sink, clears g_pLog,
 * and restores all of them when the test ends. Most tests write through the logger, then read the
 * file back with LinesAfterHeader, which drops the byte-order mark and header so only the latest
 * run's lines are compared. Others leave COM error information on the thread with LeaveErrorInfo
 * and check how the error helpers take and format it.
 */
#include "Utils/Log.h"

#include "Platform/System/DebugOutput.h"
#include "Platform/System/MessageBox.h"
#include "Platform/System/ShellFolders.h"
#include "Platform/System/SystemInfo.h"
#include "Platform/Time/Clock.h"
#include "Platform/Win/Encoding.h"
#include "Platform/Win/Error.h"
#include "support/TestEnvironment.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace QvUtils;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Opens and closes each header block; LinesAfterHeader counts these lines in pairs to find where
// the latest block ends.
constexpr const char* kRule = "<!-- ####################################################### -->";

// 2024-01-01 13:05:09.123 (UTC, which is the test's zone).
constexpr ULONGLONG kNow = QvPlatform::ManualClock::kDefaultStart + 47'109'123ULL * 10'000;

// Lower-case hexadecimal, zero-padded to at least digits places; a longer value prints in full, so
// Hex(0x1a, 3) gives "01a" and Hex(0x12345, 4) gives "12345".
std::string Hex(DWORD value, int digits)
{
    char text[16];
    std::snprintf(text, sizeof text, "%0*x", digits, static_cast<unsigned>(value));
    return text;
}

// The prefix every line of this thread carries at kNow.
std::string Prefix() { return "13:05:09:123 " + Hex(getpid(), 3) + " " + Hex(gettid(), 4) + " "; }

// Splits only at CR LF, so a bare LF stays inside a line; text after the last CR LF is left out of
// the result and flagged as a failure.
std::vector<std::string> SplitCrLf(std::string_view bytes)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = bytes.find("\r\n", start)) != std::string_view::npos; start = end + 2)
        lines.emplace_back(bytes.substr(start, end - start));
    EXPECT_EQ(start, bytes.size()) << "the file ends with CR LF";
    return lines;
}

// The lines written after the last header of the file.
std::vector<std::string> LinesAfterHeader(const fs::path& path)
{
    std::string bytes = QvTest::ReadFile(path);
    if (bytes.starts_with("\xEF\xBB\xBF")) bytes.erase(0, 3);
    const std::vector<std::string> all = SplitCrLf(bytes);
    // Every second rule line closes a header, so after ends just past the last closed header; with
    // no header it stays 0 and the whole file comes back. An appended run adds another header, so
    // only its lines are returned.
    std::size_t rules = 0;
    std::size_t after = 0;
    for (std::size_t i = 0; i < all.size(); ++i)
        if (all[i] == kRule && ++rules % 2 == 0) after = i + 1;
    return {all.begin() + static_cast<std::ptrdiff_t>(after), all.end()};
}

// Leaves COM error information on the calling thread, as a failing
// component would.
void LeaveErrorInfo(const wchar_t* source, const wchar_t* description)
{
    ICreateErrorInfo* create = nullptr;
    // ASSERT_EQ returns from this void function when CreateErrorInfo fails, leaving no information
    // behind.
    ASSERT_EQ(CreateErrorInfo(&create), S_OK);
    create->SetSource(const_cast<LPOLESTR>(source));
    create->SetDescription(const_cast<LPOLESTR>(description));
    IErrorInfo* info = nullptr;
    create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info));
    // The thread keeps its own reference to info, so the local one can be released at once.
    SetErrorInfo(0, info);
    SafeRelease(info);
    // With the thread holding the only other reference, releasing create leaves a count of 1;
    // SafeRelease also sets the pointer to null.
    EXPECT_EQ(SafeRelease(create), 1u) << "the thread holds the last reference";
    EXPECT_EQ(create, nullptr);
}

// Records each text the logger hands its sink, under a mutex because several threads may log at
// once; GetErrors always returns false.
class RecordingSink : public IDisplayErrors {
public:
    void DisplayError(const char* text) override
    {
        std::lock_guard lock(m_lock);
        m_texts.emplace_back(text);
    }
    bool GetErrors(CStringA&) override { return false; }
    std::vector<std::string> Texts()
    {
        std::lock_guard lock(m_lock);
        return m_texts;
    }

private:
    std::mutex m_lock;
    std::vector<std::string> m_texts;
};

// A fresh folder, a clock standing at kNow, scripted message boxes, captured
// debug output, and g_pLog restored afterwards.
class LogTest : public ::testing::Test {
protected:
    // m_scopedClock is declared after m_clock, so it is built from a clock already standing at
    // kNow; the previous providers are kept for the destructor.
    LogTest() : m_clock(kNow), m_scopedClock(m_clock)
    {
        m_previousBoxes = QvPlatform::SetMessageBoxProvider(&m_boxes);
        // The sink runs on whichever thread logs, hence the lock around m_debug.
        m_previousDebug = QvPlatform::SetDebugOutputSink([this](std::string_view text) {
            std::lock_guard lock(m_debugLock);
            m_debug.emplace_back(text);
        });
    }
    ~LogTest() override
    {
        // The logger is deleted while the manual clock, boxes and debug sink are still in place,
        // so whatever it writes on closing, such as repeat counts, still goes through them.
        delete g_pLog;
        g_pLog = m_previousLog;
        QvPlatform::SetDebugOutputSink(m_previousDebug);
        QvPlatform::SetMessageBoxProvider(m_previousBoxes);
    }

    // Creates the logger on dir/name and makes it the process's logger.
    ILog& Open(const std::string& name = "QvPlay.log", bool append = false, DWORD flags = 0)
    {
        // The old logger goes first, so its file is closed before another opens the same name; an
        // empty name passes an empty path, which gives a logger without a file.
        delete g_pLog;
        g_pLog = CreateLog(name.empty() ? "" : (m_dir / name).c_str(), append, flags);
        return *g_pLog;
    }
    std::vector<std::string> Lines(const std::string& name = "QvPlay.log") { return LinesAfterHeader(m_dir / name); }

    QvTest::TempDir m_dir;
    QvPlatform::ManualClock m_clock;
    QvPlatform::ScopedClock m_scopedClock;
    QvPlatform::ScriptedMessageBoxes m_boxes;
    std::mutex m_debugLock;
    std::vector<std::string> m_debug;
    RecordingSink m_sink;

private:
    // Default member initializers run before the constructor body, so every test starts with
    // g_pLog null; the destructor puts the old logger back.
    ILog* m_previousLog = std::exchange(g_pLog, nullptr);
    QvPlatform::IMessageBoxProvider* m_previousBoxes = nullptr;
    QvPlatform::DebugOutputSink m_previousDebug;
};

} // namespace

TEST_F(LogTest, NewFileStartsWithByteOrderMarkAndTheHeaderBlock)
{
    ILog& log = Open();
    log.Write("first line");

    const std::string bytes = QvTest::ReadFile(m_dir / "QvPlay.log");
    ASSERT_EQ(bytes.substr(0, 3), "\xEF\xBB\xBF");
    // The byte-order mark asserted above keeps i at 3 or more at any LF, so bytes[i - 1] stays in
    // range.
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\n') {
            ASSERT_EQ(bytes[i - 1], '\r') << "every line ends with CR LF, offset " << i;
        }
    }

    std::vector<std::string> lines = SplitCrLf(std::string_view(bytes).substr(3));
    // Thirteen lines: the opening rule, eight fixed header lines, the build date and system lines
    // checked below, the closing rule, then the written line. The header gives the process id four
    // hex digits, the line prefix three.
    std::vector<std::string> expected;
    expected.push_back(kRule);
    expected.push_back("<!-- # Module        : [" + fs::read_symlink("/proc/self/exe").string() + "] -->");
    expected.push_back("<!-- # Version       : [" QV_VERSION "] -->");
    expected.push_back("<!-- # Computer      : " + QvPlatform::ComputerName() + " -->");
    char temp[MAX_PATH + 1];
    ASSERT_GT(GetTempPathA(sizeof temp, temp), 0u);
    expected.push_back(std::string("<!-- # TempPath      : ") + temp + " -->");
    expected.push_back("<!-- # Process Id    : " + Hex(getpid(), 4) + " -->");
    expected.push_back("<!-- # Thread Id     : " + Hex(gettid(), 4) + " -->");
    expected.push_back("<!-- # User          : " + QvPlatform::UserName().value() + " -->");
    expected.push_back("<!-- # Started at    : 2024-01-01 13:05:09.123 -->");
    expected.push_back(""); // the build date, matched below
    expected.push_back(""); // the system version, matched below
    expected.push_back(kRule);
    expected.push_back(Prefix() + "first line");
    ASSERT_EQ(lines.size(), expected.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!expected[i].empty()) {
            EXPECT_EQ(lines[i], expected[i]) << "line " << i;
        }
    }

    // "Mmm dd yyyy hh:mm:ss", the day right-aligned in two places.
    char month[4] = "";
    int day = 0, year = 0, hour = 0, minute = 0, second = 0, end = 0;
    // %n stores the count of characters consumed and is not counted in the return value, so 6
    // conversions plus end equal to the line length mean nothing trails the closing bracket; %2d
    // skips a leading space, so a day of " 5" still parses.
    ASSERT_EQ(std::sscanf(lines[9].c_str(), "<!-- # Version dd.   : [%3s %2d %4d %2d:%2d:%2d] -->%n", month, &day,
                          &year, &hour, &minute, &second, &end),
              6)
        << lines[9];
    EXPECT_EQ(static_cast<std::size_t>(end), lines[9].size());
    EXPECT_NE(std::string("JanFebMarAprMayJunJulAugSepOctNovDec").find(month), std::string::npos) << month;
    // The bracket sits at offset 23, so the month fills 24 to 26 and the day 28 to 29,
    // right-aligned: day 5 must appear as " 5".
    EXPECT_EQ(lines[9].substr(28, 2), (day < 10 ? " " : "") + std::to_string(day));
    EXPECT_EQ(lines[9].substr(30, 1), " ");
    EXPECT_EQ(lines[9].substr(35, 1), " ");
    EXPECT_EQ(lines[9].substr(38, 1), ":");
    EXPECT_EQ(lines[9].substr(41, 1), ":");
    OSVERSIONINFOA os{};
    os.dwOSVersionInfoSize = sizeof os;
    ASSERT_TRUE(GetVersionExA(&os));
    // GetVersionExA's major, minor and build numbers, then the quoted service-pack text, which may
    // be empty.
    EXPECT_EQ(lines[10], "<!-- # O.S.          : " + std::to_string(os.dwMajorVersion) + "." +
                             std::to_string(os.dwMinorVersion) + ", build " + std::to_string(os.dwBuildNumber) +
                             " (\"" + os.szCSDVersion + "\") -->");
}

TEST_F(LogTest, AppendKeepsEarlierContentAndAddsAHeaderTruncateEmpties)
{
    {
        // The block only limits the reference; the first logger stays open in g_pLog until the
        // next Open deletes it.
        ILog& first = Open("QvSs.log", false);
        first.Write("from the first run");
    }
    const std::string firstRun = QvTest::ReadFile(m_dir / "QvSs.log");

    // Open deletes the first logger before appending, so firstRun already held the complete
    // earlier file.
    Open("QvSs.log", true).Write("from the second run");
    const std::string appended = QvTest::ReadFile(m_dir / "QvSs.log");
    ASSERT_EQ(appended.compare(0, firstRun.size(), firstRun), 0) << "earlier content kept unchanged";
    const std::string added = appended.substr(firstRun.size());
    // rfind at position 0 tests for a prefix: the added part must begin with a rule line, not
    // another byte-order mark.
    EXPECT_EQ(added.rfind(std::string(kRule) + "\r\n", 0), 0u) << "a new header, and no second byte-order mark";
    EXPECT_THAT(Lines("QvSs.log"), ElementsAre(Prefix() + "from the second run"));

    // Opening without append truncates: the file restarts with the mark and a header and keeps
    // nothing of the earlier runs.
    Open("QvSs.log", false).Write("from the third run");
    const std::string truncated = QvTest::ReadFile(m_dir / "QvSs.log");
    EXPECT_EQ(truncated.rfind(std::string("\xEF\xBB\xBF") + kRule + "\r\n", 0), 0u);
    EXPECT_EQ(truncated.find("first run"), std::string::npos);
    EXPECT_THAT(Lines("QvSs.log"), ElementsAre(Prefix() + "from the third run"));
}

TEST_F(LogTest, TwoWritersOfOneFileNeverOverwriteEachOther)
{
    // As the player and the screensaver instance would share one log file.
    ILog& first = Open("QvPlay.log", false);
    // The second logger appends its header while the first is still open, yet "one" lands after
    // that header: each write goes to the file's current end, not to an offset the writer
    // remembered.
    std::unique_ptr<ILog> second(CreateLog((m_dir / "QvPlay.log").c_str(), true, 0));
    first.Write("one");
    second->Write("two");
    first.Write("three");
    EXPECT_THAT(Lines(), ElementsAre(Prefix() + "one", Prefix() + "two", Prefix() + "three"));
    const std::string bytes = QvTest::ReadFile(m_dir / "QvPlay.log");
    // One byte-order mark at offset 0: the appending logger found the file non-empty and wrote
    // none.
    EXPECT_EQ(bytes.rfind("\xEF\xBB\xBF", 0), 0u);
    EXPECT_EQ(bytes.find("\xEF\xBB\xBF", 1), std::string::npos);
}

TEST_F(LogTest, AppendingToAnEmptyFileWritesTheByteOrderMark)
{
    // An existing but empty file still gets the byte-order mark when opened for appending.
    QvTest::WriteFile(m_dir / "Veyrand.log", "");
    Open("Veyrand.log", true);
    EXPECT_EQ(QvTest::ReadFile(m_dir / "Veyrand.log").substr(0, 3), "\xEF\xBB\xBF");
}

TEST_F(LogTest, LoggerWithoutPathWritesNothingButKeepsMaskAndSink)
{
    // A null and an empty path behave alike; both passes feed the same shared sink, so each text
    // appears twice in it.
    for (const char* path : {static_cast<const char*>(nullptr), ""}) {
        std::unique_ptr<ILog> log(CreateLog(path, false, LOGFLAG_MCI));
        log->SetSink(&m_sink);
        EXPECT_FALSE(log->IsFileOpen());
        // 0x80000000 counts as enabled under any mask, and 0 under none.
        EXPECT_TRUE(log->IsEnabled(0x80000000));
        EXPECT_TRUE(log->IsEnabled(LOGFLAG_MCI));
        EXPECT_FALSE(log->IsEnabled(0));
        log->Printf(LOGFLAG_ERROR, "failed %d", 7);
        // KEEP with an enabled category sends the text to the sink; the next Printf names TIMING,
        // which is outside the mask, and goes nowhere.
        log->Write(LOGFLAG_KEEP | LOGFLAG_MCI, L"wide ü");
        log->Printf(LOGFLAG_KEEP | LOGFLAG_TIMING, "masked out");
        log->LogError(ERROR_FILE_NOT_FOUND, nullptr, nullptr);
        // After ClearSink even an error text reaches nobody.
        log->ClearSink();
        log->Write(LOGFLAG_ERROR, "after the sink left");
    }
    EXPECT_THAT(m_sink.Texts(), ElementsAre("failed 7", "wide ü", "Error 2 (0x00000002) The file was not found.",
                                            "failed 7", "wide ü", "Error 2 (0x00000002) The file was not found."));
    // Without a path no file appears and the user is asked nothing.
    EXPECT_TRUE(fs::is_empty(m_dir.path()));
    EXPECT_THAT(m_boxes.Questions(), IsEmpty());
}

TEST_F(LogTest, CategoryMaskDecidesLinesAndKeepDecidesTheSink)
{
    ILog& log = Open("QvPlay.log", false, LOGFLAG_REPLICATOR | LOGFLAG_DISPLAYSLIDE_PROGFLOW);
    log.SetSink(&m_sink);
    EXPECT_FALSE(log.IsEnabled(0));
    EXPECT_TRUE(log.IsEnabled(0x80000000));
    EXPECT_FALSE(log.IsEnabled(LOGFLAG_KEEP)) << "KEEP is a routing bit, not a category of this logger";

    struct Case {
        const char* what;
        std::function<void()> call;
        std::optional<std::string> line;
        std::optional<std::string> sink;
    };
    // Each case gives the line it adds to the file and the text it adds to the sink, or none. KEEP
    // alone reaches only the sink, KEEP with a masked-out category reaches neither, LOGFLAG_ERROR
    // reaches both, and calls without a mask are written but never kept.
    const Case cases[] = {
        {"category on", [&] { log.Printf(LOGFLAG_REPLICATOR, "copied %d files", 3); }, "copied 3 files", {}},
        {"category off", [&] { log.Printf(LOGFLAG_MCI, "media"); }, {}, {}},
        {"masked Printf with KEEP", [&] { log.Printf(LOGFLAG_KEEP | LOGFLAG_MCI, "kept?"); }, {}, {}},
        {"Write with only KEEP", [&] { log.Write(LOGFLAG_KEEP, "only keep"); }, {}, "only keep"},
        {"wide Write with only KEEP", [&] { log.Write(LOGFLAG_KEEP, L"Größe"); }, {}, "Größe"},
        {"KEEP and category", [&] { log.Write(LOGFLAG_KEEP | LOGFLAG_DISPLAYSLIDE_PROGFLOW, "both"); }, "both", "both"},
        {"always bit", [&] { log.Write(0x80000000, "always"); }, "always", {}},
        {"error mask", [&] { log.Printf(LOGFLAG_ERROR, L"wide %s %hs", L"wörd", "narrow"); }, "wide wörd narrow",
         "wide wörd narrow"},
        {"no mask at all", [&] { log.Write(0, "zero"); }, {}, {}},
        {"unmasked Write", [&] { log.Write(L"plain"); }, "plain", {}},
        {"unmasked Printf", [&] { log.Printf("%s=%I64d", "n", 1LL << 40); }, "n=1099511627776", {}},
    };
    // Counts are taken around each call, so a case adds at most one line and one sink text; ASSERT
    // stops at the first case that adds the wrong number.
    for (const Case& c : cases) {
        const std::size_t linesBefore = Lines().size();
        const std::size_t sinkBefore = m_sink.Texts().size();
        c.call();
        const std::vector<std::string> lines = Lines();
        const std::vector<std::string> sink = m_sink.Texts();
        ASSERT_EQ(lines.size(), linesBefore + (c.line ? 1 : 0)) << c.what;
        if (c.line) {
            EXPECT_EQ(lines.back(), Prefix() + *c.line) << c.what;
        }
        ASSERT_EQ(sink.size(), sinkBefore + (c.sink ? 1 : 0)) << c.what;
        if (c.sink) {
            EXPECT_EQ(sink.back(), *c.sink) << c.what;
        }
    }
}

TEST_F(LogTest, SinkIsCalledOutsideTheLockAndMayLogItself)
{
    // The engine's sink logs what it keeps; a sink called under the logger's
    // lock would never get that line written.
    class LoggingSink : public IDisplayErrors {
    public:
        explicit LoggingSink(ILog& log) : m_log(log) {}
        // Logging from inside the sink writes a second line whose text quotes the first.
        void DisplayError(const char* text) override { m_log.Printf("sink saw \"%s\"", text); }
        bool GetErrors(CStringA&) override { return false; }

    private:
        ILog& m_log;
    };
    ILog& log = Open();
    LoggingSink sink(log);
    log.SetSink(&sink);
    log.LogError(ERROR_ACCESS_DENIED, "Saving", nullptr);
    // The error line is written before the sink is called, so it comes first and the sink's own
    // line follows.
    EXPECT_THAT(Lines(), ElementsAre(Prefix() + "Saving: \"Error 5 (0x00000005) Access was denied.\"",
                                     Prefix() + "sink saw \"Saving: \"Error 5 (0x00000005) Access was denied.\"\""));
}

TEST_F(LogTest, LogErrorForms)
{
    ILog& log = Open();
    log.SetSink(&m_sink);
    struct Case {
        const char* what;
        std::function<void()> call;
        std::string line;
    };
    // The form is the context, a colon and the quoted error text; with a null or empty context the
    // text stands alone, unquoted. Codes print in signed decimal and eight hex digits, so E_FAIL
    // shows as -2147467259 (0x80004005), and a code without a system message shows only the
    // numbers. Percent signs in the context are written as they stand.
    const Case cases[] = {
        {"system message", [&] { log.LogError(ERROR_FILE_NOT_FOUND, "Opening", nullptr); },
         "Opening: \"Error 2 (0x00000002) The file was not found.\""},
        {"no message anywhere", [&] { log.LogError(0x20000001, "Reading", nullptr); },
         "Reading: \"Error 536870913 (0x20000001)\""},
        {"negative code", [&] { log.LogError(static_cast<DWORD>(E_FAIL), "COM", nullptr); },
         "COM: \"Error -2147467259 (0x80004005) The operation failed for an unspecified reason.\""},
        {"without context", [&] { log.LogError(ERROR_ACCESS_DENIED, nullptr, nullptr); },
         "Error 5 (0x00000005) Access was denied."},
        {"empty context", [&] { log.LogError(ERROR_ACCESS_DENIED, "", nullptr); },
         "Error 5 (0x00000005) Access was denied."},
        {"context with percent signs", [&] { log.LogError(ERROR_ACCESS_DENIED, "100% %s %1 %n", nullptr); },
         "100% %s %1 %n: \"Error 5 (0x00000005) Access was denied.\""},
        {"loaded module", [&] { log.LogError(ERROR_FILE_NOT_FOUND, "Fetch", "wininet.dll"); },
         "Fetch: \"Error 2 (0x00000002) The file was not found.\""},
        {"unknown module", [&] { log.LogError(ERROR_FILE_NOT_FOUND, "Fetch", "nosuch.dll"); },
         "Fetch: \"Error 2 (0x00000002) The file was not found.\""},
        {"last error",
         [&] {
             // LogLastError reads the code set just before it.
             SetLastError(ERROR_SHARING_VIOLATION);
             log.LogLastError("Locking", nullptr);
         },
         "Locking: \"Error 32 (0x00000020) The file is in use by another process.\""},
        {"last error, wide context",
         [&] {
             SetLastError(ERROR_PATH_NOT_FOUND);
             log.LogLastError(L"Öffnen", nullptr);
         },
         "Öffnen: \"Error 3 (0x00000003) The path was not found.\""},
        {"last error, no context",
         [&] {
             SetLastError(ERROR_DISK_FULL);
             log.LogLastError();
         },
         "Error 112 (0x00000070) There is not enough space on the disk."},
    };
    // Every error also reaches the sink, without the timestamp prefix.
    for (const Case& c : cases) {
        c.call();
        EXPECT_EQ(Lines().back(), Prefix() + c.line) << c.what;
        EXPECT_EQ(m_sink.Texts().back(), c.line) << c.what << ": errors reach the sink";
    }
}

TEST_F(LogTest, ComErrorInformationTextWithPercentSignsIsWrittenUnchanged)
{
    ILog& log = Open();
    // Source and description carry format sequences, which must come out literally.
    LeaveErrorInfo(L"Reader %s", L"100% done %1 %d");

    // This code gets no system text, as the last check shows, so the thread's COM information is
    // used: logged as its own line, then quoted as the error text.
    log.LogError(0x20000002, "Parsing", nullptr);
    EXPECT_THAT(Lines(), ElementsAre(Prefix() + "Reader %s: 100% done %1 %d",
                                     Prefix() + "Parsing: \"Reader %s: 100% done %1 %d\""));
    // The information was taken: the next error has none.
    log.LogError(0x20000002, nullptr, nullptr);
    EXPECT_EQ(Lines().back(), Prefix() + "Error 536870914 (0x20000002)");
}

TEST_F(LogTest, FormatErrorTextBuffers)
{
    Open();
    char small[20] = "stale";
    EXPECT_EQ(FormatErrorText(small, sizeof small, ERROR_FILE_NOT_FOUND, nullptr), nullptr)
        << "a text with a message that does not fit";
    // The system text ends with CR LF, which has to fit before it is trimmed.
    char tight[46];
    // The text is 44 characters, and the system message arrives with CR LF, so it needs 44 + 2 +
    // the terminator = 47 characters; 46 fails.
    EXPECT_EQ(FormatErrorText(tight, sizeof tight, ERROR_FILE_NOT_FOUND, nullptr), nullptr);
    char exact[47];
    EXPECT_EQ(FormatErrorText(exact, sizeof exact, ERROR_FILE_NOT_FOUND, nullptr), exact);
    EXPECT_STREQ(exact, "Error 2 (0x00000002) The file was not found.");

    // COM information only lands in buffers of more than 202 characters, but
    // is logged either way.
    for (std::size_t size : {202u, 203u}) {
        LeaveErrorInfo(L"Src", L"Desc\r\n");
        std::vector<char> buffer(size, 'x');
        // The buffer comes back at both sizes, but at 202 it holds an empty string instead of the
        // COM text.
        EXPECT_EQ(FormatErrorText(buffer.data(), size, 0x20000003, nullptr), buffer.data());
        EXPECT_STREQ(buffer.data(), size > 202 ? "Src: Desc" : "") << size;
    }
    // The logged line keeps its own CR LF, written as a line break.
    EXPECT_THAT(Lines(), ElementsAre(Prefix() + "Src: Desc", "", Prefix() + "Src: Desc", ""));
}

TEST(TrimTrailingNewlines, RemovesOnlyTrailingCrAndLf)
{
    // Any run of CR and LF at the end goes, in any order; breaks inside the text and other
    // trailing whitespace stay, and null is accepted.
    const std::pair<std::string, std::string> cases[] = {
        {"text\r\n", "text"}, {"text\n\r\n\r", "text"}, {"a\r\nb", "a\r\nb"}, {"\r\n", ""}, {"", ""}, {"x \n", "x "},
    };
    for (const auto& [in, out] : cases) {
        std::string buffer = in;
        TrimTrailingNewlines(buffer.data());
        EXPECT_STREQ(buffer.c_str(), out.c_str());
    }
    TrimTrailingNewlines(nullptr);
}

TEST_F(LogTest, ReportHResultFailureWritesFailuresOnly)
{
    // Without a logger the call writes nowhere and does not fail.
    ReportHResultFailure(E_FAIL, L"no logger yet");
    ILog& log = Open("QvPlay.log", false, 0);
    // S_OK and S_FALSE are not failures and write nothing; failures are written as the text, "
    // Error: " and the code in eight hex digits, with percent signs untouched.
    ReportHResultFailure(S_OK, L"ok");
    ReportHResultFailure(S_FALSE, L"false");
    ReportHResultFailure(E_FAIL, L"Loading");
    ReportHResultFailure(E_ACCESSDENIED, L"50% %s");
    (void)log;
    EXPECT_THAT(Lines(), ElementsAre(Prefix() + "Loading Error: 80004005", Prefix() + "50% %s Error: 80070005"));
}

namespace {

// A component that says which of its interfaces leave error information, and
// counts its references so the test can see that every one was given back.
class Component : public ISupportErrorInfo {
public:
    // Starts at one reference, the stack object's own; Release never deletes, so refs() back at 1
    // shows every reference taken was given back.
    explicit Component(const IID& supported) : m_supported(supported) {}
    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        // Only IUnknown and ISupportErrorInfo are answered; any other IID clears the out pointer.
        if (iid == IID_IUnknown || iid == IID_ISupportErrorInfo) {
            *object = static_cast<ISupportErrorInfo*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override { return --m_refs; } // lives on the test's stack
    // S_OK only for the IID given at construction, S_FALSE for any other.
    HRESULT InterfaceSupportsErrorInfo(REFIID iid) override { return iid == m_supported ? S_OK : S_FALSE; }
    ULONG refs() const { return m_refs; }

private:
    IID m_supported;
    ULONG m_refs = 1;
};

// Two IIDs differing only in their first field, which is enough for IID comparison to tell them
// apart.
constexpr IID kIidReader = {0x11111111, 0x2222, 0x3333, {4, 4, 4, 4, 4, 4, 4, 4}};
constexpr IID kIidOther = {0x55555555, 0x2222, 0x3333, {4, 4, 4, 4, 4, 4, 4, 4}};

} // namespace

TEST_F(LogTest, CheckComResultLinesAndResult)
{
    Open();
    struct Case {
        HRESULT hr;
        const char* context;
        bool result;
        std::vector<std::string> lines;
    };
    // S_OK returns true silently; every other code, S_FALSE included, returns false. E_POINTER and
    // S_FALSE log the context and the name on separate lines, other codes log the quoted error
    // text after the context, and a null context adds no context line.
    const Case cases[] = {
        {S_OK, "ok", true, {}},
        {E_POINTER, "CoCreateInstance", false, {"CoCreateInstance", "E_POINTER"}},
        {S_FALSE, "Next", false, {"Next", "S_FALSE"}},
        {E_FAIL, nullptr, false, {"\"Error -2147467259 (0x80004005) The operation failed for an unspecified reason.\""}},
        {HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), "Load", false, {"Load", "\"Error -2147024894 (0x80070002) The file was not found.\""}},
    };
    for (const Case& c : cases) {
        const std::size_t before = Lines().size();
        EXPECT_EQ(CheckComResult(c.hr, c.context), c.result);
        std::vector<std::string> added = Lines();
        // Only the lines this call added are kept, with the timestamp prefix removed.
        added.erase(added.begin(), added.begin() + static_cast<std::ptrdiff_t>(before));
        for (std::string& line : added)
            line.erase(0, Prefix().size());
        EXPECT_EQ(added, c.lines) << c.context;
    }
    delete std::exchange(g_pLog, nullptr);
    // With no logger, CheckComResult still reports the failure.
    EXPECT_FALSE(CheckComResult(E_FAIL, "without a logger"));
}

TEST_F(LogTest, RichErrorInfoIsLoggedWhenTheInterfaceSupportsIt)
{
    ILog& log = Open();
    // Without timestamps the lines compare as plain text.
    log.SetTimestamps(false);
    Component component(kIidReader);

    LeaveErrorInfo(L"Reader", L"Line 3: 50% wrong");
    // The interface supports error information, so source and description are logged between the
    // context and the error text.
    EXPECT_FALSE(CheckComResultWithErrorInfo(E_FAIL, &component, &kIidReader, "Parse"));
    EXPECT_THAT(Lines(), ElementsAre("Parse", "DisplayRichCommErrorInfo Source = Reader",
                                     "DisplayRichCommErrorInfo Description = Line 3: 50% wrong",
                                     "\"Error -2147467259 (0x80004005) The operation failed for an unspecified reason.\""));
    // Every reference the helpers took on the component was released.
    EXPECT_EQ(component.refs(), 1u);

    // An interface without error information: the thread's information is
    // left for the error text, which takes it (and logs it), but it does not
    // fit into the 160-character buffer.
    // (A code without a system text, so the error text looks for it.)
    LeaveErrorInfo(L"Other", L"stale");
    // For an unsupported interface the helper reports false and leaves the thread's information in
    // place.
    EXPECT_FALSE(DisplayRichCommErrorInfo(&component, kIidOther));
    EXPECT_FALSE(CheckComResultWithErrorInfo(static_cast<HRESULT>(0x80040201), &component, &kIidOther, "Parse"));
    const std::vector<std::string> lines = Lines();
    // The last three lines are the context, the COM information logged by the error text, and an
    // empty quoted text.
    EXPECT_THAT(std::vector<std::string>(lines.end() - 3, lines.end()), ElementsAre("Parse", "Other: stale", "\"\""));
    EXPECT_EQ(component.refs(), 1u);

    // No object or no information at all.
    EXPECT_FALSE(DisplayRichCommErrorInfo(nullptr, kIidReader));
    // A supported interface with no information on the thread gives false; once information is
    // left, it gives true.
    EXPECT_FALSE(DisplayRichCommErrorInfo(&component, kIidReader));
    LeaveErrorInfo(L"S", L"D");
    EXPECT_TRUE(DisplayRichCommErrorInfo(&component, kIidReader));
    EXPECT_EQ(component.refs(), 1u);
}

TEST_F(LogTest, ComErrorInfoTextsAreTruncatedIntoTheBuffers)
{
    wchar_t source[4];
    wchar_t description[8];
    // No information on the thread gives false.
    EXPECT_FALSE(GetComErrorInfoTexts(source, std::size(source), description, std::size(description)));
    LeaveErrorInfo(L"Source", L"Description");
    ASSERT_TRUE(GetComErrorInfoTexts(source, std::size(source), description, std::size(description)));
    // Each text is cut to one less than its buffer and terminated: "Source" in 4 gives "Sou",
    // "Description" in 8 gives "Descrip".
    EXPECT_STREQ(source, L"Sou");
    EXPECT_STREQ(description, L"Descrip");
    EXPECT_FALSE(GetComErrorInfoTexts(source, std::size(source), description, std::size(description)))
        << "the information was taken";
}

TEST_F(LogTest, OpenFailureFallsBackToLog2)
{
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> block;
    };
    // Two ways to make the path unopenable for writing: a folder of that name, or a file with only
    // read permission.
    const Case cases[] = {
        {"a folder in its place", [](const fs::path& p) { fs::create_directory(p); }},
        {"a read-only file",
         [](const fs::path& p) {
             QvTest::WriteFile(p, "kept");
             fs::permissions(p, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
         }},
    };
    for (const Case& c : cases) {
        QvTest::TempDir dir;
        c.block(dir / "QvPlay.log");
        std::unique_ptr<ILog> log(CreateLog((dir / "QvPlay.log").c_str(), false, 0));
        // The logger still counts as open, because it fell back to the same name with the .Log2
        // extension.
        ASSERT_TRUE(log->IsFileOpen()) << c.what;
        log->Write("into the fallback");
        EXPECT_THAT(LinesAfterHeader(dir / "QvPlay.Log2"), ElementsAre(Prefix() + "into the fallback")) << c.what;
        // The folder case leaves no regular file, so this check applies only to the read-only one.
        if (fs::is_regular_file(dir / "QvPlay.log")) {
            EXPECT_EQ(QvTest::ReadFile(dir / "QvPlay.log"), "kept") << "a read-only log is left alone";
        }
    }
    // A fallback that works asks the user nothing.
    EXPECT_THAT(m_boxes.Questions(), IsEmpty());
}

TEST_F(LogTest, OpenFailureUnderBothNamesTellsTheUserAndLogsNothing)
{
    // The folder does not exist, so the file can be created under neither name.
    const std::string path = (m_dir / "missing" / "QvPlay.log").string();
    std::unique_ptr<ILog> log(CreateLog(path.c_str(), true, 0));
    EXPECT_FALSE(log->IsFileOpen());
    const auto questions = m_boxes.Questions();
    ASSERT_EQ(questions.size(), 1u);
    // One message with no owner window, a fixed caption and an OK button, naming the path and the
    // quoted error text.
    EXPECT_EQ(questions[0].owner, nullptr);
    EXPECT_EQ(questions[0].caption, "Quorvanta");
    EXPECT_EQ(questions[0].type, MB_OK);
    EXPECT_EQ(questions[0].text,
              "Cannot open logfile \"" + path + "\"\n\"Error 3 (0x00000003) The path was not found.\"");

    // A logger whose open failed still accepts writes and errors, without creating the folder or
    // asking again.
    log->Write("nowhere");
    log->LogError(ERROR_ACCESS_DENIED, "still usable", nullptr);
    EXPECT_FALSE(fs::exists(m_dir / "missing"));
    EXPECT_EQ(m_boxes.Questions().size(), 1u) << "no further message";
}

TEST_F(LogTest, TextsAreUtf8WithCrLfLineBreaksAndOptionalTimestamps)
{
    ILog& log = Open();
    // An invalid byte becomes U+FFFD, written as EF BF BD.
    log.Write("bad \xFF byte");
    log.Write(L"wide Ω and 😀");
    // LF and CR LF inside a text both split it, and continuation lines carry no prefix; a null
    // text writes the prefix alone.
    log.Write("two\nlines");
    log.Write("already\r\nCR LF");
    log.Write(static_cast<const char*>(nullptr));
    // SetTimestamps returns the previous setting: true when turning stamps off, false when turning
    // them back on.
    EXPECT_TRUE(log.SetTimestamps(false));
    log.Write("no stamp");
    EXPECT_FALSE(log.SetTimestamps(true));
    // WriteRaw never carries a prefix, whatever the setting.
    log.WriteRaw("raw, never stamped");
    EXPECT_THAT(Lines(),
                ElementsAre(Prefix() + "bad \xEF\xBF\xBD byte", Prefix() + "wide Ω and 😀", Prefix() + "two", "lines",
                            Prefix() + "already", "CR LF", Prefix(), "no stamp", "raw, never stamped"));
}

// A channel name, a command line or a server's text reaches the log as an
// argument: its control characters are escaped, so it cannot end the line
// or forge a line of its own. The program's own formats keep their breaks.
TEST_F(LogTest, ControlCharactersOfArgumentsAreEscaped)
{
    ILog& log = Open();
    struct Case {
        std::string argument;
        std::string written;
    };
    const Case cases[] = {
        {"plain.chn", "plain.chn"},
        {"a.chn\r\n12:00:00.000 forged line", "a.chn\\r\\n12:00:00.000 forged line"},
        {"tab\tbell\adelete\x7f", "tab\\tbell\\x07delete\\x7F"},
        {"next line \xC2\x85 end", "next line \\u0085 end"},
        {"C:\\Channels\\\xC3\xA9t\xC3\xA9.chn", "C:\\Channels\\\xC3\xA9t\xC3\xA9.chn"},
    };
    for (const Case& c : cases) log.Printf("Opening channel %s", c.argument.c_str());
    log.Printf(L"wide %s", L"a\nb\u0085c");
    // A break in the format itself is not escaped and splits the line as usual.
    log.Printf("format\nbreak %s", "kept");
    std::vector<std::string> expected;
    for (const Case& c : cases) expected.push_back(Prefix() + "Opening channel " + c.written);
    expected.push_back(Prefix() + "wide a\\nb\\u0085c");
    expected.push_back(Prefix() + "format");
    expected.push_back("break kept");
    EXPECT_EQ(Lines(), expected);
}

// A logger that limits repeats fills no log with one line written again and
// again: it passes a few times a minute, then the count of the others is
// written once the minute has ended, and when the log closes.
TEST_F(LogTest, ARepeatedLinePassesAFewTimesAMinuteAndItsCountFollows)
{
    delete g_pLog;
    // The fourth argument turns on repeat limiting; the test deletes this logger itself and nulls
    // g_pLog before the fixture's destructor runs.
    g_pLog = CreateLog((m_dir / "Veyrand.log").c_str(), false, 0, true);
    const auto notUsed = [] { g_pLog->Printf("LaunchRequest \"%s\" not used: %s", "/d/LaunchRequest", "no request"); };
    const std::string line = Prefix() + "LaunchRequest \"/d/LaunchRequest\" not used: no request";
    // Each of the two texts is written 20 times within the minute: 5 pass and 15 are held back.
    // The two-line Write counts as one text.
    for (int i = 0; i < 20; ++i) {
        notUsed();
        g_pLog->Write("--> QV_LAUNCH_URL\nwith a second line");
    }
    g_pLog->Write("a line of its own");
    // The first write after the minute brings out both counts, stamped 13:06, before its own line.
    m_clock.Advance(std::chrono::minutes(1));
    notUsed();
    for (int i = 0; i < 7; ++i)
        g_pLog->Printf("line %d", i % 2);
    delete g_pLog;
    g_pLog = nullptr;

    // A minute later.
    const std::string later = "13:06" + Prefix().substr(5);
    std::vector<std::string> expected;
    for (int i = 0; i < 5; ++i) {
        expected.push_back(line);
        expected.push_back(Prefix() + "--> QV_LAUNCH_URL");
        expected.push_back("with a second line");
    }
    expected.push_back(Prefix() + "a line of its own");
    // A text of several lines is named by its first line followed by "...".
    expected.push_back(later + "Log: 15 more lines \"--> QV_LAUNCH_URL...\" were not written");
    expected.push_back(later + "Log: 15 more lines \"LaunchRequest \"/d/LaunchRequest\" not used: no request\" were not written");
    expected.push_back(later + "LaunchRequest \"/d/LaunchRequest\" not used: no request");
    for (int i = 0; i < 7; ++i)
        expected.push_back(later + "line " + std::to_string(i % 2));
    EXPECT_EQ(Lines("Veyrand.log"), expected);
}

// Ever-new texts are held back too: beyond the texts followed one by one,
// all share one count.
TEST_F(LogTest, AFloodOfDifferentLinesIsLimitedAsOne)
{
    delete g_pLog;
    g_pLog = CreateLog((m_dir / "Veyrand.log").c_str(), false, 0, true);
    // 200 different texts, all within one minute at kNow.
    for (int i = 0; i < 200; ++i)
        g_pLog->Printf("QV_PLAYER_NOTIFICATION %d", i);
    delete g_pLog;
    g_pLog = nullptr;
    const std::vector<std::string> lines = Lines("Veyrand.log");
    ASSERT_FALSE(lines.empty());
    EXPECT_LT(lines.size(), 100u);
    // All but the last line are the first texts in order; the last, written when the logger is
    // deleted, counts the rest without naming a text, so lines written plus that count make 200.
    const std::size_t written = lines.size() - 1;
    EXPECT_EQ(lines.back(), Prefix() + "Log: " + std::to_string(200 - written) + " more lines were not written");
    for (std::size_t i = 0; i < written; ++i)
        EXPECT_EQ(lines[i], Prefix() + "QV_PLAYER_NOTIFICATION " + std::to_string(i));
}

TEST_F(LogTest, PathsAreWideOrWrittenTheWindowsWay)
{
    // A wide path with non-ASCII characters reaches the file under the same name.
    std::unique_ptr<ILog> wide(CreateLogW((m_dir.path().wstring() + L"/Größe.log").c_str(), false, 0));
    wide->Write("wide path");
    EXPECT_THAT(LinesAfterHeader(m_dir / "Größe.log"), ElementsAre(Prefix() + "wide path"));

    // A configured folder written with backslashes.
    std::unique_ptr<ILog> windows(CreateLog((m_dir.path().string() + "\\Veyrand.log").c_str(), false, 0));
    windows->Write("backslash path");
    // The backslash before the file name is read as a folder separator, so the file lands inside
    // m_dir.
    EXPECT_THAT(LinesAfterHeader(m_dir / "Veyrand.log"), ElementsAre(Prefix() + "backslash path"));
}

TEST_F(LogTest, DebugPrintfGoesToTheDebuggerOnly)
{
    ILog& log = Open();
    // The argument "%s" is copied, not formatted again; the text goes to the debug sink with the
    // usual prefix and not to the file.
    log.DebugPrintf("value %d of %s", 42, "%s");
    std::lock_guard lock(m_debugLock);
    EXPECT_THAT(m_debug, ElementsAre(Prefix() + "value 42 of %s"));
    EXPECT_THAT(Lines(), IsEmpty());
}

TEST_F(LogTest, LinesOfSeveralThreadsNeverInterleave)
{
    ILog& log = Open();
    constexpr int kThreads = 8;
    constexpr int kLines = 250;
    std::vector<std::thread> threads;
    // Each thread records its own id, so the thread column of its lines can be checked.
    std::vector<DWORD> ids(kThreads);
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            ids[static_cast<std::size_t>(t)] = gettid();
            // LOGFLAG_ERROR lines are written even though this logger has no categories; thread
            // t's x-run is 7 t characters long, so a cut or merged line shows.
            for (int i = 0; i < kLines; ++i)
                log.Printf(LOGFLAG_ERROR, "thread %d line %d %s", t, i,
                           std::string(static_cast<std::size_t>(t * 7), 'x'));
        });
    for (auto& thread : threads)
        thread.join();

    const std::vector<std::string> lines = Lines();
    // Exactly one line per call, none lost or split.
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(kThreads * kLines));
    std::vector<int> next(kThreads, 0);
    const std::string pid = Hex(getpid(), 3);
    for (const std::string& line : lines) {
        char tid[16] = "";
        int t = -1;
        int i = -1;
        int xStart = 0;
        // %*x skips the process id, %15s reads the thread id and %n marks where the x-run starts;
        // the process id itself begins at offset 13, just after the 13-character time and its
        // space.
        ASSERT_EQ(std::sscanf(line.c_str(), "13:05:09:123 %*x %15s thread %d line %d %n", tid, &t, &i, &xStart), 3)
            << line;
        ASSERT_TRUE(t >= 0 && t < kThreads) << line;
        EXPECT_EQ(line.substr(13, pid.size() + 1), pid + " ");
        EXPECT_EQ(tid, Hex(ids[static_cast<std::size_t>(t)], 4));
        EXPECT_EQ(i, next[static_cast<std::size_t>(t)]++) << "each thread's lines in order";
        EXPECT_EQ(line.substr(static_cast<std::size_t>(xStart)), std::string(static_cast<std::size_t>(t * 7), 'x'));
    }
}
