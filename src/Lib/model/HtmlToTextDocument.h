// Rich text of text objects to a text document. The HTML is what a browser
// rich-text editor produces: "p" paragraphs with "align", inline "span",
// "strong", "b", "em", "u", "s", "strike" and "a", "ul" and "ol" lists, "br"
// breaks, the size classes "ql-size-huge", "ql-size-large" and
// "ql-size-small", and inline "style" declarations. "b" is bold as "strong"
// is: channel authors write HTML by hand, and "b" is their bold. Tag names are compared
// with case, so an upper-case tag is ignored (its text is still shown);
// only "script" and "style", whose content is never shown, are recognised in
// any case.
//
// The text is tokenised by htmlcxx (UTF-8) and built into a tree with the
// same shape as htmlcxx's DOM parser gives (a tag stays open until its end
// tag or an ancestor's end tag closes it), but without recursion and in
// linear time, so that deeply nested input from a downloaded channel can
// neither overflow the stack nor stall the player. Character entities are
// decoded inside text and attribute values after parsing: "&lt;b&gt;" is the
// text "<b>", never a tag. HTML comments and stray end tags show nothing.
#pragma once

#include "Lib/model/TextDocument.h"

#include <map>
#include <memory>
#include <string_view>

namespace htmlcxx::HTML {
class Node;
}

namespace QvLib {

class HtmlTextConverter {
public:
    // Font heights that HTML sets (font-size and the size classes) are kept
    // within this range; a size outside it can only be a mistake, and a huge
    // one would make the renderer build gigantic glyphs. A size relative to
    // a negative default height (the character-height form) keeps its sign
    // and has its magnitude kept within the range.
    static constexpr int kMinFontHeight = 1;
    static constexpr int kMaxFontHeight = 1000;

    // Converts into the document; runs outside any styled element take the
    // default run's style and paragraphs outside any "p" the default
    // paragraph's attributes. Neither the document nor the default run is
    // owned; both must outlive the converter.
    HtmlTextConverter(TextDocument* document, const TextRun* defaultRun,
                      std::shared_ptr<TextParagraph> defaultParagraph);
    ~HtmlTextConverter();
    HtmlTextConverter(const HtmlTextConverter&) = delete;
    HtmlTextConverter& operator=(const HtmlTextConverter&) = delete;

    // Appends the HTML to the document; nothing without a document, a default
    // run or a default paragraph.
    void Convert(const CStringW& html);

    // A CSS colour as a COLORREF (0x00BBGGRR): "#rrggbb", "#rrggbbaa" (alpha
    // dropped), "#rgb", "#rgba", or "rgb(r, g, b)" / "rgba(r, g, b, a)" with
    // components clamped to 0..255. Anything else, a colour name included, is
    // black.
    static COLORREF ParseCssColour(std::wstring_view text);

private:
    struct ListFrame {
        int counter = 1;      // number of the coming item of an ordered list
        int nestingLevel = 0; // lists already open when this one opened
        bool ordered = false;
        std::shared_ptr<ListInfo> list;
    };

    // A style holder, styled like the top of the run-style stack (or the
    // default run), that belongs to no paragraph.
    std::unique_ptr<TextRun> NewRun() const;
    // The same, appended to the paragraph.
    TextRun* NewRun(TextParagraph& paragraph) const;
    // With a document: its last paragraph when that has no text run yet,
    // else a new one appended to it; without: a detached style holder. Either
    // way with the attributes of the paragraph-style stack's top (or the
    // default paragraph).
    std::shared_ptr<TextParagraph> GetOrCreateParagraph(TextDocument* document) const;
    void HandleTag(htmlcxx::HTML::Node& node, int depth);
    void ApplyTagStyle(const htmlcxx::HTML::Node& node);
    void ApplyCss(TextRun& style, std::wstring_view declarations) const;
    void AddListItem(const htmlcxx::HTML::Node& node);
    void CloseLevel(int level);

    TextDocument* m_document;
    const TextRun* m_defaultRun;
    std::shared_ptr<TextParagraph> m_defaultParagraph;

    // State of one Convert call.
    int m_currentDepth = 0;
    std::shared_ptr<TextParagraph> m_currentParagraph;
    TextRun* m_currentRun = nullptr;
    std::map<int, std::unique_ptr<TextRun>> m_runStyles;
    std::map<int, std::shared_ptr<TextParagraph>> m_paragraphStyles;
    std::map<int, ListFrame> m_lists;
};

} // namespace QvLib
