// The rich text of one display state of a text-bearing object: paragraphs of
// styled runs, the list blocks that HTML lists produce, and the pieces into
// which the text renderer lays the paragraphs out. Line breaking and
// measuring are the renderer's work; the document keeps what it produced and
// answers questions about it (plain text, extent, the link under a point).
//
// Text offsets and lengths (piece starts and lengths, run ranges, text
// ranges) count UTF-16 code units, the unit of the text layer's ranges; wide
// text here is UTF-32, so a character beyond the BMP counts two.
#pragma once

#include "Platform/Win/CString.h"
#include "Platform/Win/WinTypes.h"

#include <map>
#include <memory>
#include <string_view>
#include <vector>

namespace QvLib {

// Where a word or a sentence stands while a case mode walks on through the
// runs of one paragraph, so that a word split over two differently styled
// runs is still one word.
struct FontCaseState {
    bool afterLetter = false;  // title case: the previous character was a letter
    bool sentenceStart = true; // sentence case: the next letter or digit starts a sentence
};

// The text in the given case mode (the design's FONTCASE value, FontCase of
// TextStyleBlock.h: 1 upper, 2 title, 3 lower, 4 sentence; any other mode
// leaves it unchanged). Case mapping is Unicode's full mapping
// in the root locale, whatever LANG says: upper case turns "ß" into "SS",
// and the first letter of a word or sentence takes its title-case form.
CStringW ApplyFontCase(const CStringW& text, int caseMode);
CStringW ApplyFontCase(const CStringW& text, int caseMode, FontCaseState& state);

// One run of uniformly styled text; owned by its paragraph.
class TextRun {
public:
    TextRun();

    // Sets the text and the has-text flag.
    void SetText(const CStringW& text);
    void AppendText(std::wstring_view text);
    // Copies every field but the text and the has-text flag; a null run
    // copies nothing.
    void CopyStyle(const TextRun* other);
    // Whether every field CopyStyle copies is equal.
    bool HasSameStyle(const TextRun& other) const;
    void ApplyFontCase(int caseMode);

    // The face name, cut to LF_FACESIZE - 1 UTF-16 units.
    void SetFaceName(std::wstring_view face);
    CStringW GetFaceName() const;

    CStringW text;
    LOGFONTW font;
    int characterSpacing = 0; // CSPACE
    // Role inside an HTML list item: 0 the bullet or number (and every run
    // outside lists), 1 the item's text.
    int key = 0;
    int outline = 0;
    int shadowX = 0;
    int shadowY = 0;
    int extrudeX = 0;
    int extrudeY = 0;
    BYTE hasBackground = 0;
    BYTE sizeInPixels = 0; // the height is in pixels, not in points
    BYTE hasText = 0;
    BYTE hasLink = 0;
    BYTE bold = 0;
    CStringW linkTarget;
    COLORREF textColor = 0;
    COLORREF backgroundColor = 0;
    COLORREF outlineColor = 0;
    COLORREF shadowColor = 0;
    COLORREF extrudeColor = 0;
};

// A paragraph: runs and the attributes that apply to all of them. Shared by
// the document, its pieces and its list blocks.
class TextParagraph {
public:
    TextParagraph() = default;
    TextParagraph(const TextParagraph&) = delete;
    TextParagraph& operator=(const TextParagraph&) = delete;

    const std::vector<std::unique_ptr<TextRun>>& GetRuns() const { return m_runs; }
    // Appends the run and answers it; a null run is not added.
    TextRun* AddRun(std::unique_ptr<TextRun> run);
    TextRun* GetLastRun() const;

    // The concatenation of the runs' texts.
    CStringW GetText() const;
    // Part of GetText in UTF-16 units: a negative start counts as 0, a
    // negative length means to the end.
    CStringW GetTextRange(int start, int length) const;
    // Offset (the UTF-16 length of runs 0 to index - 1) and UTF-16 length of
    // run index; an index outside the runs gives the length 0.
    void GetRunRange(int index, int& offset, int& length) const;
    // The runs whose key equals the given one, in order.
    std::vector<TextRun*> GetRunsWithKey(int key) const;
    bool HasTextRun() const;

    // Copies alignment and line spacing; never the runs or the list indents.
    void CopyAttributes(const TextParagraph* other);
    // With two runs or more, drops every run with empty text.
    void RemoveEmptyRuns();
    // The case mode over all runs, a word or sentence running on from one
    // run into the next.
    void ApplyFontCase(int caseMode);

    int alignment = 1;   // 0 centre, 1 left, 2 right
    int lineSpacing = 0; // LSPACE
    // HTML list items only: key 0 the x position of the bullet or number,
    // key 1 that of the item text, in font-height units.
    std::map<int, int> listIndents;

private:
    std::vector<std::unique_ptr<TextRun>> m_runs;
};

// One HTML "ul" or "ol" block.
class ListInfo {
public:
    void AddParagraph(std::shared_ptr<TextParagraph> paragraph);
    const std::vector<std::shared_ptr<TextParagraph>>& GetParagraphs() const { return m_paragraphs; }

    int alignment = 0; // of the paragraph that was current when the list opened

private:
    std::vector<std::shared_ptr<TextParagraph>> m_paragraphs;
};

// A hit rectangle of a link run inside a laid-out piece, relative to the
// piece's left and top.
class LinkArea {
public:
    LinkArea(float left, float top, float right, float bottom, const TextRun* run)
        : left(left), top(top), right(right), bottom(bottom), run(run)
    {
    }
    void GetRect(float& outLeft, float& outTop, float& outRight, float& outBottom) const;

    float left;
    float top;
    float right;
    float bottom;
    const TextRun* run; // owned by the paragraph of the piece
};

// One laid-out piece of one paragraph; made by the renderer.
class DrawInfo {
public:
    explicit DrawInfo(std::shared_ptr<TextParagraph> paragraph) : paragraph(std::move(paragraph)) {}

    // -1 when the piece runs to the end of its paragraph, else start + length
    // with a start of -1 counted as 0.
    int GetEnd() const;
    // Intersects a range of the paragraph text with the piece and makes it
    // relative to the piece; false when they do not overlap.
    bool ClipRange(int& start, int& length) const;

    std::shared_ptr<TextParagraph> paragraph;
    int length = -1; // -1 to the end of the paragraph, 0 nothing fitted
    int start = -1;  // -1 means 0
    float availableWidth = 0;
    float width = 0;
    float height = 0;
    float left = 0;
    float top = 0;
    float spacingFactor = 0;
    float firstBaseline = 0;
    std::vector<LinkArea> linkAreas;
    CStringW text; // kept with the piece for drawing
};

// A line layout that a renderer may attach: lines of items of run boxes.
struct LineLayout {
    struct RunBox {
        float x = 0;
        float width = 0;
        const TextRun* run = nullptr;
    };
    struct Item {
        float xOffset = 0;
        std::vector<RunBox> boxes;
    };
    struct Line {
        float top = 0;
        float height = 0;
        std::vector<Item> items;
    };
    float originY = 0;
    std::vector<Line> lines;
};

class TextDocument {
public:
    TextDocument() = default;
    TextDocument(const TextDocument&) = delete;
    TextDocument& operator=(const TextDocument&) = delete;

    const std::vector<std::shared_ptr<TextParagraph>>& GetParagraphs() const { return m_paragraphs; }
    void AddParagraph(std::shared_ptr<TextParagraph> paragraph);
    std::shared_ptr<TextParagraph> GetLastParagraph() const;

    const std::vector<std::shared_ptr<ListInfo>>& GetListBlocks() const { return m_listBlocks; }
    void AddListBlock(std::shared_ptr<ListInfo> list);

    const std::vector<std::shared_ptr<DrawInfo>>& GetPieces() const { return m_pieces; }
    void AddPiece(std::shared_ptr<DrawInfo> piece);
    void RemoveLastPiece();
    void ClearPieces();
    // The pieces of the given paragraph, in layout order.
    std::vector<std::shared_ptr<DrawInfo>> GetParagraphPieces(const TextParagraph* paragraph) const;

    // The texts of all runs of all paragraphs, without separators.
    CStringW GetPlainText() const;
    // The last run of the last paragraph gets the text and the layout is
    // dropped; nothing without a paragraph or a run.
    void SetLastRunText(const CStringW& text);
    void RemoveEmptyRuns();
    void ApplyFontCase(int caseMode);

    // Whether the last piece reaches the end of the paragraph's text.
    bool IsParagraphDone(const TextParagraph* paragraph) const;
    // Moves the pieces of centred and right-aligned list blocks sideways.
    void AlignLinePieces();
    int GetLayoutWidth() const;
    int GetLayoutHeight() const;

    // The link target under the point (x, y) with the text at (originX,
    // originY); the empty text when there is none.
    CStringW GetLinkAt(int x, int y, int originX, int originY) const;
    bool HasLinkAt(int x, int y, int originX, int originY) const;

    BYTE laidOut = 0;
    double scale = 0;
    int textOriginX = 0;           // x origin of an attached line layout
    int verticalJustification = 0; // 0 centre, 1 top, 2 bottom
    BYTE wholeBoxMode = 0;         // lay each paragraph out in the whole box (horizontal tickers)
    BYTE noHeightLimit = 0;        // keep a piece whole even when taller than the box (vertical tickers)
    int verticalOffset = 0;
    std::shared_ptr<LineLayout> lineLayout;

private:
    const TextRun* FindLinkRun(int x, int y, int originX, int originY) const;

    std::vector<std::shared_ptr<TextParagraph>> m_paragraphs;
    std::vector<std::shared_ptr<DrawInfo>> m_pieces;
    std::vector<std::shared_ptr<ListInfo>> m_listBlocks;
};

} // namespace QvLib
