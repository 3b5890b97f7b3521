// The text part of a slide object: joins the object's text content and its
// design into one text document per display state (0 normal, 1 hover, 2
// clicked). Rich text goes through the HTML converter; UpdateText puts the
// whole text into one run, the path of clocks, time displays and widgets.
#pragma once

#include "Lib/model/TextDocument.h"

#include <array>
#include <memory>
#include <optional>
#include <vector>

namespace QvLib {

class ContentObjectText;
class DesignManager;

class TextObject {
public:
    // No documents, unformat 0, own scale-to-fit 0, no design.
    explicit TextObject(std::shared_ptr<ContentObjectText> content);
    // A deep copy of the content in a new shared content; the unformat flag
    // and the own scale-to-fit are copied; no documents and no design.
    TextObject(const TextObject& other);
    TextObject& operator=(const TextObject&) = delete;
    virtual ~TextObject();

    // ---- the four operations subclasses override, in this order ---------------
    // Plain rebuild of the normal document: the normal-state texts in one run.
    virtual void UpdateText();
    // The content's external-text flag; false without content.
    virtual bool HasExternalText() const;
    // True without content or when every text item is valid.
    virtual bool AreTextItemsValid() const;
    // False when the content has a non-empty hover or clicked text; else true
    // without content or when the content is empty.
    virtual bool IsEmpty() const;

    // The document of the state (Rebuild first, forced, when asked); a state
    // without its own document answers the normal one.
    TextDocument* GetDocument(int state, bool rebuild);
    // Builds the state's document from its texts; nothing without content, or
    // for content without external text unless forced. A forced build keeps
    // the document, and so its layout, while its texts, its run and
    // paragraph style, its vertical justification and its case are what it
    // was built from: the renderer asks for it every frame.
    void Rebuild(int state, bool forced);
    // Replaces the state's document; a state other than 0, 1, 2 is ignored.
    void SetDocument(int state, std::unique_ptr<TextDocument> document);
    // The texts of the state: the hover or clicked text alone when the content
    // has one for that state, else the content's display items; markup is
    // stripped from external texts when unformat or plain is set.
    std::vector<CStringW> GetStateTexts(int state, bool plain) const;
    CStringW GetStateText(int state, bool plain) const;
    // The content's text items become this one text.
    void SetText(const CStringW& text);
    // Drops the layout of every existing document.
    void InvalidateLayout();
    // The content reads its external text file again when it changed; true
    // when it was read anew.
    bool ReloadExternalText();
    // The design's SCALETOFIT when it sets one, else the own value.
    int GetScaleToFit() const;
    bool HasHoverText() const;
    bool HasClickedText() const;
    // A run styled by the design for the state (the run defaults without one).
    std::unique_ptr<TextRun> MakeDefaultRun(int state) const;
    // A paragraph with the design's horizontal JUSTIFY and LSPACE (left
    // aligned without a design).
    std::shared_ptr<TextParagraph> MakeDefaultParagraph() const;
    // New documents with the design's vertical justification: the texts
    // converted as HTML with the state's default run and paragraph; or the
    // default paragraph holding the state's default run, for plain text.
    std::unique_ptr<TextDocument> MakeRichDocument(int state, const std::vector<CStringW>& texts) const;
    std::unique_ptr<TextDocument> MakePlainDocument(int state) const;
    // The design's FONTCASE on the document; nothing without a design.
    void ApplyDesignFontCase(TextDocument& document) const;

    const std::shared_ptr<ContentObjectText>& GetContent() const noexcept { return m_content; }
    void SetContent(std::shared_ptr<ContentObjectText> content) { m_content = std::move(content); }
    const std::shared_ptr<DesignManager>& GetDesign() const noexcept { return m_design; }
    void SetDesign(std::shared_ptr<DesignManager> design) { m_design = std::move(design); }
    BYTE GetUnformat() const noexcept { return m_unformat; }
    void SetUnformat(BYTE unformat) noexcept { m_unformat = unformat; }
    int GetOwnScaleToFit() const noexcept { return m_ownScaleToFit; }
    void SetOwnScaleToFit(int value) noexcept { m_ownScaleToFit = value; }

private:
    // What a state's document was built from.
    struct BuildInputs {
        std::vector<CStringW> texts;
        std::unique_ptr<TextRun> run;
        int alignment = 0;
        int lineSpacing = 0;
        int verticalJustification = 0;
        int fontCase = 0;
        bool operator==(const BuildInputs& other) const;
    };
    BuildInputs CurrentInputs(int state, std::vector<CStringW> texts) const;
    std::unique_ptr<TextDocument> MakeEmptyDocument() const;

    std::array<std::unique_ptr<TextDocument>, 3> m_documents;
    // Of the documents that Rebuild made; empty for one set otherwise.
    std::array<std::optional<BuildInputs>, 3> m_builtFrom;
    std::shared_ptr<ContentObjectText> m_content;
    BYTE m_unformat = 0;
    int m_ownScaleToFit = 0;
    std::shared_ptr<DesignManager> m_design;
};

} // namespace QvLib
