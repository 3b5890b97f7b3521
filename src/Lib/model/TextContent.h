// The text that a slide object shows: inline items (TEXT, BTEXT, EXTTEXT) or
// a text file (TEXTPATH, EXTTEXTPATH) read at run time, cut by begin and end
// markers (TEXTBEGIN, TEXTEND) and item counts (TEXTITEMS), optionally
// stripped of markup and split by a SEPARATOR into items shown one at a time,
// in order or at random. The base's source value is the text file's path.
#pragma once

#include "Lib/model/ContentObjects.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace QvLib {

// Units of TEXTITEMS.
enum TextItemUnit : std::int32_t {
    TEXTITEMS_NONE = 0,
    TEXTITEMS_CHARACTERS = 1, // printable characters
    TEXTITEMS_WORDS = 2,      // runs of characters above the blank
    TEXTITEMS_LINES = 3,
};

// Draws the random item: a number in [0, bound), bound > 0.
using TextItemRandomSource = std::function<std::uint32_t(std::uint32_t bound)>;

// Replaces the process-wide source of random item choices and returns the
// previous one; an empty function brings back the default generator (seeded
// once per process). Tests make the choice deterministic with it.
TextItemRandomSource SetTextItemRandomSource(TextItemRandomSource source);

class ContentObjectText : public BaseContentObject {
public:
    using ItemList = std::vector<std::shared_ptr<IText>>;

    ContentObjectText() = default;
    // Clones the path, the hover and clicked values and every item; copies
    // the settings and flags; the run-time state (loaded text, current item,
    // file time) starts clear.
    ContentObjectText(const ContentObjectText& other);

    // ---- items ------------------------------------------------------------------
    // Appends an item (after emptying the list when clear is set); a full
    // list throws std::length_error("list too long"). A null value is not
    // added.
    void AddTextItem(std::shared_ptr<IText> item, bool clear);
    // AddTextItem with a new constant text.
    void AddText(const CStringW& text, bool clear);
    ItemList GetItems() const { return m_items; }
    // The texts of all items, joined without separators.
    CStringW GetConcatenatedItems() const;
    // What to show: the current item when one is chosen, else the loaded
    // text, else every item that is not empty.
    std::vector<CStringW> GetDisplayItems() const;

    // False as soon as an item is not empty; otherwise whether the loaded
    // text (stripped of markup for an external text) is empty, true without
    // one.
    bool IsEmpty() const override;

    // ---- file text ---------------------------------------------------------------
    // Reads the text file again when it changed since it was read (or was
    // never read): decoded as DecodeTextFile decodes (byte-order marks, UTF-8,
    // else the legacy code page), then cut. True when it was read anew.
    bool ReloadExternalText();
    // Moves to the next item of the separated text, or to a random one;
    // after the last item the show starts over with the whole text.
    void SelectNextItem();

    // ---- writers ---------------------------------------------------------------------
    // SEPARATOR, HOVER_EXTTEXT and CLICKED_EXTTEXT lines.
    void WriteProperties(std::wostream& out, int level) const;
    // The content's write operation is its property write.
    void Write(std::wostream& out, int level) const override { WriteProperties(out, level); }
    // WriteTextFile, then WriteTextItems.
    void WriteText(std::wostream& out, bool btext, int level) const;
    // With a path: TEXTBEGIN, TEXTEND, TEXTITEMS and TEXTPATH (or
    // EXTTEXTPATH). Nothing without one.
    void WriteTextFile(std::wostream& out, int level) const;
    // The items after BTEXT (btext set), EXTTEXT or TEXT; nothing without
    // items. A legacy object's shape line stands between the two writes.
    void WriteTextItems(std::wostream& out, bool btext, int level) const;
    // 0x20 path marker, 0x10000 walk flag clear, 0x800 strip markup,
    // 0x1000 / 0x2000 begin / end marker ignoring case, 0x4000 / 0x8000 keep
    // the begin / end marker.
    std::uint32_t GetFlagsBits() const override;
    // Leaves the random choice alone: it comes from the design.
    void SetFromFlagsBits(std::uint32_t flags) override;

    // ---- settings ------------------------------------------------------------------------
    // EXTTEXT / EXTTEXTPATH: the items are expressions, the file is rich text.
    bool IsExternalText() const noexcept { return m_external; }
    void SetExternalText(bool external) noexcept { m_external = external; }
    std::shared_ptr<IText> GetHoverText() const { return m_hoverText; }
    void SetHoverText(std::shared_ptr<IText> value) { m_hoverText = std::move(value); }
    std::shared_ptr<IText> GetClickedText() const { return m_clickedText; }
    void SetClickedText(std::shared_ptr<IText> value) { m_clickedText = std::move(value); }
    const CStringW& GetSeparator() const noexcept { return m_separator; }
    void SetSeparator(const CStringW& separator);
    const CStringW& GetBeginMarker() const noexcept { return m_beginMarker; }
    void SetBeginMarker(const CStringW& marker) { m_beginMarker = marker; }
    const CStringW& GetEndMarker() const noexcept { return m_endMarker; }
    void SetEndMarker(const CStringW& marker) { m_endMarker = marker; }
    // TEXTITEMS start unit, start count, end unit, end count.
    void SetItemRange(std::int32_t startUnit, std::int32_t startCount, std::int32_t endUnit, std::int32_t endCount);
    bool HasItemRange() const noexcept { return m_hasItemRange; }
    std::int32_t GetStartUnit() const noexcept { return m_startUnit; }
    std::int32_t GetStartCount() const noexcept { return m_startCount; }
    std::int32_t GetEndUnit() const noexcept { return m_endUnit; }
    std::int32_t GetEndCount() const noexcept { return m_endCount; }
    // Choose a random item instead of the next one (an object's design asks
    // for it with bit 0x1000 of its STYLE value; it has no FLAGS bit).
    bool IsRandom() const noexcept { return m_random; }
    void SetRandom(bool random) noexcept { m_random = random; }
    bool GetStripMarkup() const noexcept { return m_stripMarkup; }
    void SetStripMarkup(bool strip) noexcept { m_stripMarkup = strip; }
    // Markers are matched exactly when set, else ignoring case.
    bool GetBeginMatchCase() const noexcept { return m_beginMatchCase; }
    void SetBeginMatchCase(bool exact) noexcept { m_beginMatchCase = exact; }
    bool GetEndMatchCase() const noexcept { return m_endMatchCase; }
    void SetEndMatchCase(bool exact) noexcept { m_endMatchCase = exact; }
    // The cut keeps the marker itself.
    bool GetKeepBegin() const noexcept { return m_keepBegin; }
    void SetKeepBegin(bool keep) noexcept { m_keepBegin = keep; }
    bool GetKeepEnd() const noexcept { return m_keepEnd; }
    void SetKeepEnd(bool keep) noexcept { m_keepEnd = keep; }

    // ---- run-time state ---------------------------------------------------------------------
    // A copy of the current item: the source text from the item on.
    std::optional<CStringW> GetCurrentItem() const;
    // Null while no text is loaded.
    const CStringW* GetLoadedText() const noexcept { return m_loadedText.get(); }
    // The file's last-write time (FILETIME ticks) when it was read.
    std::uint64_t GetFileTime() const noexcept { return m_fileTime; }

private:
    // Makes text the loaded text and cuts it by the markers and item counts.
    void CutLoadedText(std::wstring text);
    // The text that SelectNextItem walks through: the loaded text itself, or
    // the items joined.
    std::shared_ptr<const CStringW> GetItemSourceText() const;
    void SetCurrentItem(std::shared_ptr<const CStringW> text, std::size_t start);
    // Forgets what was counted of the text the items are chosen from.
    void ForgetItemSource() noexcept { m_separatorCount = 0; }

    bool m_external = false;
    std::shared_ptr<IText> m_hoverText;
    std::shared_ptr<IText> m_clickedText;
    CStringW m_separator;
    CStringW m_beginMarker;
    CStringW m_endMarker;
    // The current item runs from m_itemStart to the end of m_itemText, the
    // source text as it was when the walk through it began. Shared with the
    // loaded text, so that moving to the next item copies nothing.
    std::shared_ptr<const CStringW> m_itemText;
    std::size_t m_itemStart = 0;
    std::shared_ptr<const CStringW> m_loadedText;
    std::int32_t m_separatorCount = 0;
    bool m_hasItemRange = false;
    std::int32_t m_startUnit = TEXTITEMS_NONE;
    std::int32_t m_endUnit = TEXTITEMS_NONE;
    std::int32_t m_startCount = 0;
    std::int32_t m_endCount = 0;
    bool m_random = false;
    bool m_stripMarkup = false;
    bool m_beginMatchCase = false;
    bool m_endMatchCase = false;
    bool m_keepBegin = false;
    bool m_keepEnd = false;
    std::uint64_t m_fileTime = 0;
    ItemList m_items;
};

} // namespace QvLib
