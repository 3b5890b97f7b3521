// Tickers: the item titles of an RSS or Atom feed file shown as a moving line
// of text inside a slide object. The ticker keeps its settings, the feed's
// items, the lines now on screen or entering it (each with its own text
// document), the scroll position and the pause of a vertical line; the
// renderer measures and draws the lines and calls back to add and drop them.
//
// The object instance of a global object shares one ticker by name and
// feed across slides through the media cache, hence the CachedMedia base.
//
// Threads: the player's repaint thread moves the ticker (Advance) while the
// GUI thread draws it and starts, stops and resets it. The movement (scroll
// position, phase, rest bookkeeping, running flag) is guarded by the
// ticker's own lock, which every operation on it takes, so a ticker shared
// by objects of several slides is guarded too; the renderer draws from one
// reading of it (GetMotion) and hands back what it saw (RestartMotion).
// Everything else (items, lines, styles) belongs to the GUI thread.
#pragma once

#include "Utils/MediaCache.h"
#include "Lib/logic/Values.h"
#include "Lib/model/TextObject.h"
#include "Utils/TimeUtils.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <ostream>
#include <vector>

namespace QvLib {


// TICKER_DIRECTION.
enum TickerDirection : int {
    TICKER_LEFT_RIGHT = 0, // does not move
    TICKER_RIGHT_LEFT = 1,
    TICKER_TOP_BOTTOM = 2, // does not move
    TICKER_BOTTOM_TOP = 3,
};

// Where a vertical (BottomTop) line is.
enum TickerPhase : int {
    TICKER_SCROLLING_IN = 0,
    TICKER_RESTING = 1,
    TICKER_SCROLLING_OUT = 2,
};

// One item of the feed.
struct TickerItem {
    CStringW title; // plain text: markup stripped
    CStringW link;  // a slide name or id or an http(s) address; empty for none
};

// A new document: one paragraph with the attributes of the given one,
// holding a run styled like the given run and, with separator, a second run
// styled so too. A separator style that is not negative styles that second
// run: bit 0 bold (weight 700, else 0), bit 1 italic, bit 2 underline.
std::shared_ptr<TextDocument> MakeTickerLineDocument(const TextRun& run, const TextParagraph& paragraph,
                                                     int separatorStyle, bool withSeparator);

// One line of a ticker: an item's title (or, between items of a horizontal
// ticker, the separator) in its own document.
class TickerLineObject {
public:
    // Takes the texts, then FillDocument.
    void SetTexts(const CStringW& text, const CStringW& link, const CStringW& separator);
    // A new document from MakeTickerLineDocument.
    void SetDocument(const TextRun& run, const TextParagraph& paragraph, int separatorStyle, bool withSeparator);
    // SetDocument, then FillDocument.
    void Rebuild(const TextRun& run, const TextParagraph& paragraph, int separatorStyle, bool withSeparator);
    // With a paragraph holding a run: the first run gets the text, and the
    // link as its target when there is one; a second run gets the separator
    // text when that is not empty.
    void FillDocument();

    std::shared_ptr<TextDocument> document;
    CStringW text;
    CStringW separatorText;
    CStringW link;
    bool startsAtRight = false; // the first line of a RightLeft ticker enters from the right edge
    // Set by the renderer.
    float width = 0;
    float height = 0;
    int x = 0;
    int y = 0;
    float textHeight = 0;
    bool laidOut = false;
    // Keys the renderer's cached drawing of the line: unique among the lines
    // of every ticker of the process.
    CStringW id;
};

class TickerObject : public TextObject, public QvCommon::CachedMedia {
public:
    using LineList = std::vector<std::shared_ptr<TickerLineObject>>;

    // Separator "-", speed 2, pause 1, BottomTop, no separator style; no
    // items, no lines.
    TickerObject();
    // Copies the settings (the source value cloned); the run-time state
    // starts as in a new ticker.
    TickerObject(const TickerObject& other);

    // Takes the settings of the object that runs this (shared) ticker; with
    // renewSeparators every line's separator text becomes the new separator.
    // Then RebuildLineDocuments(renewSeparators).
    void Configure(const CStringW& separator, int separatorStyle, std::shared_ptr<IText> source, int speed,
                   int pause, bool renewSeparators);
    // FillTickerLines, then the styles of the lines from the design: the
    // default run and paragraph (left aligned when horizontal) and the
    // separator document.
    void BuildDocuments();
    // Reads the feed again when its file changed or no items are held: the
    // elements the item path selects, else rss/channel/item, else (Atom)
    // feed/entry; each item's title and link. A feed that cannot be read
    // is logged as "Exception in FillTickerLines" and the items held stay;
    // a missing file gives no items.
    void FillTickerLines();
    // New styles from the design; every line gets a new document, filled
    // again.
    void RebuildLineDocuments(bool withSeparator);

    // Appends a line for the current item; nothing without one. A vertical
    // line holds the item's title; a horizontal one with separator the
    // title and the separator; without, horizontal lines alternate between a
    // title and the separator (sharing the separator document). first: the
    // ticker starts (again) with a title entering from the right edge.
    void AddLine(bool withSeparator, bool first);
    void RemoveFirstLine();
    // On to the next item, back to the first after the last; not while the
    // items have just changed, nor while a horizontal ticker's next line is
    // the separator.
    void StepItem();
    // The item at the index, null outside the list.
    const TickerItem* GetCurrentItem() const;
    // One animation step; true when the position moved. RightLeft moves
    // speed + 1 pixels; BottomTop (speed + 1) / 100 of its travel, resting
    // at half way for the pause; LeftRight and TopBottom never move.
    bool Advance();
    // Notes the timer's reading as the start of a rest.
    void StartPauseTimer();
    // No lines; item index, scroll position and phase 0.
    void Reset();
    void Start();
    void Stop();
    bool IsRunning() const;

    // The movement at one moment, as the renderer draws it.
    struct Motion {
        float position = 0;
        int phase = TICKER_SCROLLING_IN;
    };
    Motion GetMotion() const;
    // The first line has left the box, as the renderer saw it at the
    // reading: the next line scrolls in and the position starts again from
    // 0, keeping only the steps taken since that reading.
    void RestartMotion(const Motion& seen);
    // Clears the laid-out flags of every line and of its document.
    void ResetLineLayouts();
    // The link under the point: each line in order is asked with the point
    // moved by the line's position; the first link found answers.
    CStringW GetLinkAt(int x, int y, int originX, int originY) const;
    bool HasLinkAt(int x, int y, int originX, int originY) const;

    // ---- settings (the channel reader's keywords) ----------------------------------
    std::shared_ptr<IText> GetSource() const { return m_source; }
    void SetSource(std::shared_ptr<IText> source) { m_source = std::move(source); }
    // TICKER_TEXT: the XPath of the feed's items; empty for RSS and Atom.
    const CStringW& GetItemPath() const noexcept { return m_itemPath; }
    void SetItemPath(const CStringW& path) { m_itemPath = path; }
    const CStringW& GetSeparator() const noexcept { return m_separator; }
    void SetSeparator(const CStringW& separator) { m_separator = separator; }
    int GetSpeed() const noexcept { return m_speed; }
    void SetSpeed(int speed) noexcept { m_speed = speed; }
    // Seconds a vertical line rests.
    int GetPause() const noexcept { return m_pause; }
    void SetPause(int pause) noexcept { m_pause = pause; }
    int GetDirection() const noexcept { return m_direction; }
    void SetDirection(int direction) noexcept { m_direction = direction; }
    // -1 none, else bit 0 bold, bit 1 italic, bit 2 underline.
    int GetSeparatorStyle() const noexcept { return m_separatorStyle; }
    void SetSeparatorStyle(int style) noexcept { m_separatorStyle = style; }

    // ---- run-time state --------------------------------------------------------------
    const std::vector<TickerItem>& GetItems() const noexcept { return m_items; }
    int GetItemIndex() const noexcept { return m_itemIndex; }
    const LineList& GetLines() const noexcept { return m_lines; }
    // RightLeft: pixels moved; BottomTop: the part of (line height + box
    // height) moved.
    float GetScrollPosition() const;
    void SetScrollPosition(float position);
    int GetPhase() const;
    void SetPhase(int phase);
    bool IsHorizontal() const noexcept { return m_horizontal; }
    const std::shared_ptr<TextDocument>& GetSeparatorDocument() const noexcept { return m_separatorDocument; }

private:
    // The horizontal flag, the default run and paragraph and the separator
    // document, from the settings and the design.
    void BuildStyles();
    CStringW NextLineId();
    void StartPauseTimerLocked();

    // Settings.
    std::shared_ptr<IText> m_source;
    CStringW m_itemPath;
    CStringW m_separator{L"-"};
    int m_speed = 2;
    int m_pause = 1;
    int m_direction = TICKER_BOTTOM_TOP;
    int m_separatorStyle = -1;

    // Feed.
    std::vector<TickerItem> m_items;
    ULONGLONG m_feedTime = 0;
    bool m_itemsChanged = true; // set by a new read, cleared by AddLine

    // Lines.
    int m_itemIndex = 0;
    bool m_horizontal = false;
    bool m_separatorTurn = false; // the coming plain horizontal line is the separator
    std::unique_ptr<TextRun> m_defaultRun;
    std::shared_ptr<TextParagraph> m_defaultParagraph;
    std::shared_ptr<TextDocument> m_separatorDocument;
    LineList m_lines;
    unsigned m_serial;        // tells this ticker's line ids from other tickers'
    unsigned m_lineCount = 0; // lines made so far

    // Movement, guarded by m_motionMutex.
    mutable std::mutex m_motionMutex;
    int m_phase = TICKER_SCROLLING_IN;
    bool m_running = false;
    float m_position = 0;
    QvUtils::HighResolutionTimer m_timer;
    LONGLONG m_pauseStart = 0; // ms
    LONGLONG m_pausedTime = 0; // ms
};

// The ticker of a slide object with its FLAGS bit 26.
class TickerPart {
public:
    explicit TickerPart(std::shared_ptr<TickerObject> ticker) : m_ticker(std::move(ticker)) {}
    // A copy of the ticker, the same flag.
    TickerPart(const TickerPart& other);
    TickerPart& operator=(const TickerPart&) = delete;

    static constexpr std::uint32_t kFlagBit = 0x4000000;
    std::uint32_t GetFlagBits() const noexcept { return m_flag ? kFlagBit : 0; }
    void SetFromFlags(std::uint32_t flags) noexcept { m_flag = (flags & kFlagBit) != 0; }

    // The text of the TICKER value; empty without one.
    CStringW GetSource() const;
    // The ticker's lines of the OBJECT block: TICKER (when set), TICKER_TEXT
    // (when set), TICKER_DIRECTION, TICKER_SPEED, TICKER_PAUSEITEM, then
    // TICKER_SEPARATOR_STYLE and TICKER_SEPARATOR when they differ from
    // their defaults. Nothing without a ticker.
    void Write(std::wostream& out, int level) const;

    const std::shared_ptr<TickerObject>& GetTicker() const noexcept { return m_ticker; }

private:
    std::shared_ptr<TickerObject> m_ticker;
    bool m_flag = false;
};

} // namespace QvLib
