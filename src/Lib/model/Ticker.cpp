/*
 * Reads an RSS or Atom feed file into ticker items and turns them into a queue of line documents
 * for the ticker to scroll. FillTickerLines reloads the items when the file's write time differs
 * from the last read, unless items are held and the time is unchanged; a successful reload clears
 * the lines and the motion. BuildStyles derives a default run, a paragraph and a shared separator
 * document from the design. AddLine makes a line from the current item, and StepItem moves on to
 * the next item. Position, phase and the running flag are guarded by m_motionMutex, and Advance
 * moves them: a bottom-to-top ticker scrolls in, rests and scrolls out, while a right-to-left one
 * only increases its position.
 */
#include "Lib/model/Ticker.h"

#include "Lib/model/DesignManager.h"
#include "Lib/model/FeedTarget.h"
#include "Lib/model/ModelWriting.h"
#include "Platform/Query/DataQuery.h"
#include "Platform/Query/XmlTree.h"
#include "Platform/Win/Encoding.h"
#include "Platform/Win/FileTimeValue.h"
#include "Utils/Log.h"
#include "Utils/PathUtils.h"
#include "Utils/TextUtils.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <optional>
#include <string>

namespace QvLib {

namespace {

// These default queries apply when no item path is set; RSS is tried first.
constexpr const char* kRssItemPath = "rss/channel/item";
constexpr const char* kAtomEntryPath = "feed/entry";
constexpr const char* kFeedOrigin = "TickerObject::FillTickerLines";

// Gives each ticker, copies included, a distinct serial for its line ids; the atomic increment
// keeps tickers created concurrently from sharing a serial.
std::atomic<unsigned> g_tickerCount{0};

void LogFeedError(const char* what)
{
    // The error is logged only when a log exists.
    if (g_pLog) g_pLog->Printf("Exception in FillTickerLines: %s", what);
}

void ApplySeparatorStyle(TextRun& run, int style)
{
    // A negative style leaves the copied style untouched; otherwise bit 1 means bold, 2 italic and
    // 4 underline, so 3 gives bold italic without underline.
    if (style < 0) return;
    run.font.lfWeight = (style & 1) ? FW_BOLD : 0;
    run.font.lfItalic = (style & 2) ? 1 : 0;
    run.font.lfUnderline = (style & 4) ? 1 : 0;
}

std::unique_ptr<TextRun> StyledLike(const TextRun& style)
{
    auto run = std::make_unique<TextRun>();
    // Only the style is copied; the new run carries no text.
    run->CopyStyle(&style);
    return run;
}

CStringW TextOf(const char* utf8) { return CStringW(QvPlatform::Utf8ToWide(utf8)); }

// The item of one selected element: its last "title" and "link" children
// count. In Atom a link with a rel other than "alternate" is not the item's.
TickerItem ReadItem(const pugi::xml_node& element, bool atom)
{
    TickerItem item;
    // Non-element children are skipped, and a later title or link overwrites an earlier one.
    for (const pugi::xml_node& child : element.children()) {
        if (child.type() != pugi::node_element) continue;
        if (std::strcmp(child.name(), "title") == 0) {
            // The title is the value of the first child with markup stripped; an item whose title
            // stays empty is dropped by ReadFeed.
            item.title = CStringW(QvUtils::StripMarkupTags(TextOf(child.first_child().value()).Str()));
        } else if (std::strcmp(child.name(), "link") == 0) {
            if (!atom) {
                // In RSS the link is the element's text.
                item.link = TextOf(child.first_child().value());
                continue;
            }
            const pugi::xml_attribute rel = child.attribute("rel");
            // In Atom a link is kept when it has no rel or rel is "alternate", and its href
            // supplies the target; a link without href leaves the previous value.
            if (rel && std::strcmp(rel.value(), "alternate") != 0) continue;
            if (const pugi::xml_attribute href = child.attribute("href")) item.link = TextOf(href.value());
        }
    }
    // A click on the link reaches the branch manager: only slides and web
    // pages may come from a feed.
    item.link = CStringW(FilterFeedTarget(item.link.Trim().View(), kFeedOrigin));
    return item;
}

// The items of the feed file; none for a missing file, nullopt (logged) for
// one that cannot be read. The feed is read as the data widgets read theirs:
// decoded by its declared encoding, refused when it declares entities or
// exceeds the size of data files.
std::optional<std::vector<TickerItem>> ReadFeed(const CStringW& path, const CStringW& itemPath)
{
    // A missing file gives an empty list rather than nullopt, so the caller counts it as a
    // successful read.
    if (!QvUtils::FileExistsW(path.GetString(), true)) return std::vector<TickerItem>();
    pugi::xml_document document;
    try {
        QvPlatform::LoadXmlTree(path.View(), document);
    } catch (const QvPlatform::QueryError& error) {
        // A refused or unreadable file is logged and reported as nullopt.
        LogFeedError(error.what());
        return std::nullopt;
    }

    bool atom = false;
    pugi::xpath_node_set selected;
    if (!itemPath.IsEmpty()) {
        // A custom item path is passed to pugixml as UTF-8; atom stays false, so links are read
        // the RSS way.
        selected = document.select_nodes(QvPlatform::WideToUtf8(itemPath.View()).c_str());
    } else {
        selected = document.select_nodes(kRssItemPath);
        // The Atom query runs only when the RSS query selects nothing.
        if (selected.empty()) {
            selected = document.select_nodes(kAtomEntryPath);
            atom = true;
        }
    }
    std::vector<TickerItem> items;
    for (const pugi::xpath_node& node : selected) {
        // Nodes such as attributes that a custom path may select are skipped.
        if (node.node().type() != pugi::node_element) continue;
        TickerItem item = ReadItem(node.node(), atom);
        if (!item.title.IsEmpty()) items.push_back(std::move(item));
    }
    return items;
}

} // namespace

// Builds one paragraph with the given attributes, a title run and, when asked, a separator run
// with the separator style applied; the runs stay empty until FillDocument fills them.
std::shared_ptr<TextDocument> MakeTickerLineDocument(const TextRun& run, const TextParagraph& paragraph,
                                                     int separatorStyle, bool withSeparator)
{
    auto line = std::make_shared<TextParagraph>();
    line->CopyAttributes(&paragraph);
    line->AddRun(StyledLike(run));
    if (withSeparator) ApplySeparatorStyle(*line->AddRun(StyledLike(run)), separatorStyle);
    auto document = std::make_shared<TextDocument>();
    document->AddParagraph(std::move(line));
    return document;
}

// ---- TickerLineObject ---------------------------------------------------------------------

void TickerLineObject::SetTexts(const CStringW& newText, const CStringW& newLink, const CStringW& separator)
{
    text = newText;
    link = newLink;
    separatorText = separator;
    FillDocument();
}

void TickerLineObject::SetDocument(const TextRun& run, const TextParagraph& paragraph, int separatorStyle,
                                   bool withSeparator)
{
    // Only the document is replaced; the texts are written by a following SetTexts or
    // FillDocument, as Rebuild does.
    document = MakeTickerLineDocument(run, paragraph, separatorStyle, withSeparator);
}

void TickerLineObject::Rebuild(const TextRun& run, const TextParagraph& paragraph, int separatorStyle,
                               bool withSeparator)
{
    SetDocument(run, paragraph, separatorStyle, withSeparator);
    FillDocument();
}

void TickerLineObject::FillDocument()
{
    // The title goes into the first run of the first paragraph, and the separator into the last
    // run.
    if (!document || document->GetParagraphs().empty()) return;
    const TextParagraph& paragraph = *document->GetParagraphs().front();
    if (paragraph.GetRuns().empty()) return;
    TextRun& first = *paragraph.GetRuns().front();
    first.SetText(text);
    // The link fields are set only for a non-empty link.
    if (!link.IsEmpty()) {
        first.hasLink = 1;
        first.linkTarget = link;
    }
    // A document made without a separator run keeps its title.
    if (!separatorText.IsEmpty() && paragraph.GetRuns().size() > 1) paragraph.GetLastRun()->SetText(separatorText);
}

// ---- TickerObject --------------------------------------------------------------------------

TickerObject::TickerObject() : TextObject(nullptr), m_serial(++g_tickerCount) { m_timer.Init(); }

// Lines, items, motion and feed time are not copied; the copy gets a fresh serial, a
// default-constructed cache base and its own timer.
TickerObject::TickerObject(const TickerObject& other)
    : TextObject(other), QvCommon::CachedMedia(), m_source(other.m_source ? other.m_source->Clone() : nullptr),
      m_itemPath(other.m_itemPath), m_separator(other.m_separator), m_speed(other.m_speed), m_pause(other.m_pause),
      m_direction(other.m_direction), m_separatorStyle(other.m_separatorStyle), m_serial(++g_tickerCount)
{
    m_timer.Init();
}

void TickerObject::Configure(const CStringW& separator, int separatorStyle, std::shared_ptr<IText> source, int speed,
                             int pause, bool renewSeparators)
{
    m_separator = separator;
    m_separatorStyle = separatorStyle;
    m_source = std::move(source);
    m_speed = speed;
    m_pause = pause;
    // The existing lines take the new separator before the rebuild, so FillDocument writes it into
    // them.
    if (renewSeparators) {
        for (const auto& line : m_lines)
            line->separatorText = separator;
    }
    // The flag also decides whether the rebuilt line documents get a separator run.
    RebuildLineDocuments(renewSeparators);
}

void TickerObject::BuildDocuments()
{
    // The feed is read before the styles are built from the design.
    FillTickerLines();
    BuildStyles();
}

void TickerObject::BuildStyles()
{
    m_horizontal = m_direction == TICKER_LEFT_RIGHT || m_direction == TICKER_RIGHT_LEFT;
    m_defaultRun = MakeDefaultRun(0);
    m_defaultParagraph = MakeDefaultParagraph();
    // A horizontal ticker always uses alignment 1 (left), whatever the design says.
    if (m_horizontal) m_defaultParagraph->alignment = 1; // left

    // The separator document holds one run with the separator text; alternating horizontal lines
    // share it.
    auto separator = std::make_shared<TextParagraph>();
    separator->CopyAttributes(m_defaultParagraph.get());
    TextRun* run = separator->AddRun(StyledLike(*m_defaultRun));
    run->SetText(m_separator);
    ApplySeparatorStyle(*run, m_separatorStyle);
    m_separatorDocument = std::make_shared<TextDocument>();
    m_separatorDocument->AddParagraph(std::move(separator));
}

void TickerObject::FillTickerLines()
{
    // The source was resolved to its cache file when the channel was read.
    if (!m_source || m_source->IsEmpty()) return;
    const CStringW path = m_source->GetText();

    FILETIME written{};
    // A file whose write time cannot be read gets the time 0.
    const ULONGLONG time =
        QvUtils::GetFileLastWriteTimeW(path.GetString(), &written) ? QvPlatform::ToUInt64(written) : 0;
    // The feed is read again only when the time differs or no items are held.
    if (time == m_feedTime && !m_items.empty()) return;
    try {
        std::optional<std::vector<TickerItem>> items = ReadFeed(path, m_itemPath);
        // A feed that cannot be read is not read again until it changes.
        m_feedTime = time;
        if (!items) return;
        // m_itemsChanged stops StepItem until the next AddLine; Reset clears the lines, the item
        // index and the motion before the new items replace the old ones.
        m_itemsChanged = true;
        Reset();
        m_items = std::move(*items);
    } catch (const std::exception& e) {
        // Any other exception is logged and leaves the current items in place.
        LogFeedError(e.what());
    }
}

void TickerObject::RebuildLineDocuments(bool withSeparator)
{
    // The styles are rebuilt first so that every line picks up the current design.
    BuildStyles();
    for (const auto& line : m_lines) {
        line->Rebuild(*m_defaultRun, *m_defaultParagraph, m_separatorStyle, withSeparator);
        if (m_horizontal) line->document->wholeBoxMode = 1;
    }
}

CStringW TickerObject::NextLineId()
{
    // Example: serial 3 with three lines already made gives "3.4".
    return CStringW(std::to_wstring(m_serial) + L'.' + std::to_wstring(++m_lineCount));
}

void TickerObject::AddLine(bool withSeparator, bool first)
{
    // Clearing the flag lets StepItem advance again after the next line.
    m_itemsChanged = false;
    const TickerItem* item = GetCurrentItem();
    if (!item) return;
    // The styles are built lazily when the first line is added.
    if (!m_defaultRun) BuildStyles();

    auto line = std::make_shared<TickerLineObject>();
    line->id = NextLineId();
    line->startsAtRight = first;
    // The case is applied to the title string here, because the run text is set through
    // FillDocument rather than ApplyDesignFontCase.
    const CStringW text = GetDesign() ? ApplyFontCase(item->title, GetDesign()->GetFontCase()) : item->title;
    const TextRun& run = *m_defaultRun;
    const TextParagraph& paragraph = *m_defaultParagraph;

    // A vertical line holds only the title, in one run with no height limit.
    if (!m_horizontal) {
        line->SetDocument(run, paragraph, 0, false);
        line->SetTexts(text, item->link, CStringW());
        line->document->noHeightLimit = 1;
    } else if (withSeparator) {
        line->SetDocument(run, paragraph, m_separatorStyle, true);
        line->SetTexts(text, item->link, m_separator);
    } else {
        // Horizontal lines without separator runs alternate between a title and the shared
        // separator, and a first line always starts with a title. Example: title, separator,
        // title, separator and so on.
        if (first) m_separatorTurn = false;
        if (m_separatorTurn) {
            line->text = m_separator;
            // The separator document is shared between lines, not copied.
            line->document = m_separatorDocument;
        } else {
            line->SetDocument(run, paragraph, m_separatorStyle, false);
            line->SetTexts(text, item->link, CStringW());
        }
        m_separatorTurn = !m_separatorTurn;
    }
    if (m_horizontal) line->document->wholeBoxMode = 1;
    m_lines.push_back(std::move(line));
}

void TickerObject::RemoveFirstLine()
{
    if (!m_lines.empty()) m_lines.erase(m_lines.begin());
}

void TickerObject::StepItem()
{
    // Nothing advances right after new items arrive, or while the next line is a separator.
    // Example: after title A no step is taken, and after its separator the step moves to B.
    if (m_itemsChanged || (m_horizontal && m_separatorTurn)) return;
    // The index wraps to 0 past the last item.
    if (++m_itemIndex >= static_cast<int>(m_items.size())) m_itemIndex = 0;
}

const TickerItem* TickerObject::GetCurrentItem() const
{
    // Null for an empty list or an index out of range.
    if (m_itemIndex < 0 || m_itemIndex >= static_cast<int>(m_items.size())) return nullptr;
    return &m_items[static_cast<std::size_t>(m_itemIndex)];
}

bool TickerObject::Advance()
{
    std::lock_guard lock(m_motionMutex);
    // A stopped ticker neither moves nor asks for a redraw.
    if (!m_running) return false;
    switch (m_direction) {
    case TICKER_BOTTOM_TOP:
        if (m_phase == TICKER_RESTING) {
            const LONGLONG now = m_timer.GetMilliseconds();
            // Time is accumulated between calls. Example: with a pause of 3 the rest ends once
            // more than 3000 ms have passed; false is returned while resting.
            m_pausedTime += now - m_pauseStart;
            m_pauseStart = now;
            if (m_pausedTime > m_pause * 1000LL) m_phase = TICKER_SCROLLING_OUT;
            return false;
        }
        // Example: a speed of 4 adds 0.05 per call here, while a right-to-left ticker adds 5.
        m_position += static_cast<float>(m_speed + 1) / 100.0f;
        // Scrolling in stops at 0.5 and starts the rest; the Locked variant is used because this
        // call already holds m_motionMutex.
        if (m_phase == TICKER_SCROLLING_IN && m_position > 0.5f) {
            m_position = 0.5f;
            m_pausedTime = 0;
            m_phase = TICKER_RESTING;
            StartPauseTimerLocked();
        }
        return true;
    case TICKER_RIGHT_LEFT:
        m_position += static_cast<float>(m_speed + 1);
        return true;
    default:
        // Any other direction neither moves nor asks for a redraw.
        return false;
    }
}

void TickerObject::StartPauseTimer()
{
    std::lock_guard lock(m_motionMutex);
    StartPauseTimerLocked();
}

void TickerObject::StartPauseTimerLocked() { m_pauseStart = m_timer.GetMilliseconds(); }

void TickerObject::Reset()
{
    // The lines and the item index are cleared outside the mutex; only position and phase are set
    // under it.
    m_lines.clear();
    m_itemIndex = 0;
    std::lock_guard lock(m_motionMutex);
    m_position = 0;
    m_phase = TICKER_SCROLLING_IN;
}

void TickerObject::Start()
{
    std::lock_guard lock(m_motionMutex);
    m_running = true;
}

void TickerObject::Stop()
{
    std::lock_guard lock(m_motionMutex);
    m_running = false;
}

bool TickerObject::IsRunning() const
{
    std::lock_guard lock(m_motionMutex);
    return m_running;
}

TickerObject::Motion TickerObject::GetMotion() const
{
    std::lock_guard lock(m_motionMutex);
    return Motion{m_position, m_phase};
}

void TickerObject::RestartMotion(const Motion& seen)
{
    std::lock_guard lock(m_motionMutex);
    // Example: position 1.2 with 0.7 seen gives 0.5; the result never drops below 0, and the phase
    // returns to scrolling in.
    m_position = std::max(0.0f, m_position - seen.position);
    m_phase = TICKER_SCROLLING_IN;
}

float TickerObject::GetScrollPosition() const
{
    std::lock_guard lock(m_motionMutex);
    return m_position;
}

void TickerObject::SetScrollPosition(float position)
{
    std::lock_guard lock(m_motionMutex);
    m_position = position;
}

int TickerObject::GetPhase() const
{
    std::lock_guard lock(m_motionMutex);
    return m_phase;
}

void TickerObject::SetPhase(int phase)
{
    std::lock_guard lock(m_motionMutex);
    m_phase = phase;
}

void TickerObject::ResetLineLayouts()
{
    for (const auto& line : m_lines) {
        // Both the line's flag and its document's flag are cleared, so each is laid out again.
        line->laidOut = false;
        if (line->document) line->document->laidOut = 0;
    }
}

CStringW TickerObject::GetLinkAt(int x, int y, int originX, int originY) const
{
    for (const auto& line : m_lines) {
        if (!line->document) continue;
        // The point is made relative to each line; the first line that reports a link wins.
        CStringW link = line->document->GetLinkAt(x - line->x, y - line->y, originX, originY);
        if (!link.IsEmpty()) return link;
    }
    return {};
}

bool TickerObject::HasLinkAt(int x, int y, int originX, int originY) const
{
    for (const auto& line : m_lines) {
        if (line->document && line->document->HasLinkAt(x - line->x, y - line->y, originX, originY)) return true;
    }
    return false;
}

// ---- TickerPart ---------------------------------------------------------------------------------

TickerPart::TickerPart(const TickerPart& other)
    : m_ticker(other.m_ticker ? std::make_shared<TickerObject>(*other.m_ticker) : nullptr), m_flag(other.m_flag)
{
}

CStringW TickerPart::GetSource() const
{
    const auto source = m_ticker ? m_ticker->GetSource() : nullptr;
    return source ? source->GetText() : CStringW();
}

void TickerPart::Write(std::wostream& out, int level) const
{
    if (!m_ticker) return;
    const TickerObject& ticker = *m_ticker;
    // Indexed by the direction value; an out-of-range direction writes an empty quoted string.
    static constexpr const wchar_t* kDirectionWords[] = {L"LeftRight", L"RightLeft", L"TopBottom", L"BottomTop"};
    const int direction = ticker.GetDirection();

    WriteEntityEncodedLineIfSet(out, level, L"TICKER ", ticker.GetSource());
    if (!ticker.GetItemPath().IsEmpty()) WriteQuotedLine(out, level, L"TICKER_TEXT ", ticker.GetItemPath());
    WriteQuotedLine(out, level, L"TICKER_DIRECTION ",
                    CStringW(direction >= 0 && direction <= 3 ? kDirectionWords[direction] : L""));
    WriteNumberLine(out, level, L"TICKER_SPEED ", ticker.GetSpeed());
    WriteNumberLine(out, level, L"TICKER_PAUSEITEM ", ticker.GetPause());
    // A separator style of -1 and a separator of "-" are left out of the output.
    if (ticker.GetSeparatorStyle() != -1)
        WriteNumberLine(out, level, L"TICKER_SEPARATOR_STYLE ", ticker.GetSeparatorStyle());
    if (ticker.GetSeparator() != L"-") WriteQuotedLine(out, level, L"TICKER_SEPARATOR ", ticker.GetSeparator());
}

} // namespace QvLib
