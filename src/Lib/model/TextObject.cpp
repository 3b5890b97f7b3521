/*
 * Builds and caches one TextDocument for each display state (0 normal, 1 hover, 2 clicked) from
 * the object's text content and its optional design. Rebuild gathers a state's texts through
 * GetStateTexts and records the style that the design gives as BuildInputs. When an existing
 * document was built from equal inputs, Rebuild keeps it; otherwise MakeRichDocument converts the
 * texts as HTML and ApplyDesignFontCase sets the case. UpdateText takes its own path and puts the
 * joined normal texts into the last run of a plain document. SetDocument and UpdateText clear the
 * recorded inputs, so the next forced Rebuild of that state builds a new document.
 */
#include "Lib/model/TextObject.h"

#include "Lib/model/DesignManager.h"
#include "Lib/model/HtmlToTextDocument.h"
#include "Lib/model/TextContent.h"
#include "Utils/TextUtils.h"

#include <algorithm>

namespace QvLib {

namespace {

// Bounds both the documents array and the built-inputs array; IsState guards every index into
// them.
constexpr int kStates = 3;

bool IsState(int state) { return state >= 0 && state < kStates; }

// A pen as a COLORREF (red | green << 8 | blue << 16); 0 without a pen.
COLORREF ToColorRef(const std::shared_ptr<IColor>& pen)
{
    if (!pen) return 0;
    // Example: red 255, green 128 and blue 0 give 0xFF | 0x8000 | 0 = 0x80FF.
    return static_cast<COLORREF>(pen->GetRed()) | static_cast<COLORREF>(pen->GetGreen()) << 8 |
           static_cast<COLORREF>(pen->GetBlue()) << 16;
}

// A null value and an empty value both count as absent; HasHoverText and HasClickedText rely on
// this.
bool HasNonEmptyValue(const std::shared_ptr<IText>& value) { return value && !value->IsEmpty(); }

} // namespace

TextObject::TextObject(std::shared_ptr<ContentObjectText> content) : m_content(std::move(content)) {}

TextObject::TextObject(const TextObject& other)
    : m_content(other.m_content ? std::make_shared<ContentObjectText>(*other.m_content) : nullptr),
      m_unformat(other.m_unformat), m_ownScaleToFit(other.m_ownScaleToFit)
{
}

TextObject::~TextObject() = default;

void TextObject::UpdateText()
{
    CStringW text;
    // These are the normal-state texts with plain unset, so markup is stripped only from external
    // text and only when the unformat flag is set.
    for (const CStringW& part : GetStateTexts(0, false))
        text += part;
    // Clearing the inputs first means a later forced Rebuild of state 0 cannot match them, so it
    // replaces this plain document.
    m_builtFrom[0].reset();
    // With no text the normal document is dropped, and GetDocument then returns null.
    if (text.IsEmpty()) {
        m_documents[0].reset();
        return;
    }
    // An existing document is kept and only the text of its last run changes; a new one is the
    // default paragraph holding the state-0 default run.
    if (!m_documents[0]) m_documents[0] = MakePlainDocument(0);
    m_documents[0]->SetLastRunText(text);
    ApplyDesignFontCase(*m_documents[0]);
}

bool TextObject::HasExternalText() const { return m_content && m_content->IsExternalText(); }

bool TextObject::AreTextItemsValid() const
{
    if (!m_content) return true;
    const auto items = m_content->GetItems();
    // Null items are skipped rather than counted as invalid.
    return std::all_of(items.begin(), items.end(), [](const auto& item) { return !item || item->IsValid(); });
}

bool TextObject::IsEmpty() const
{
    // A hover or clicked text makes the object non-empty even when every normal item is empty.
    if (HasHoverText() || HasClickedText()) return false;
    return !m_content || m_content->IsEmpty();
}

TextDocument* TextObject::GetDocument(int state, bool rebuild)
{
    // A forced rebuild still keeps the current document when its recorded inputs are unchanged.
    if (rebuild) Rebuild(state, true);
    // Example: state 1 with no hover document, or state 5, returns the state-0 document, which may
    // itself be null.
    if (IsState(state) && m_documents[static_cast<std::size_t>(state)]) {
        return m_documents[static_cast<std::size_t>(state)].get();
    }
    return m_documents[0].get();
}

bool TextObject::BuildInputs::operator==(const BuildInputs& other) const
{
    // Texts compare element by element in order, and runs compare by style only; a null run on
    // either side makes the inputs unequal, which forces a rebuild.
    return texts == other.texts && run && other.run && run->HasSameStyle(*other.run) && alignment == other.alignment &&
           lineSpacing == other.lineSpacing && verticalJustification == other.verticalJustification &&
           fontCase == other.fontCase;
}

TextObject::BuildInputs TextObject::CurrentInputs(int state, std::vector<CStringW> texts) const
{
    BuildInputs inputs;
    inputs.texts = std::move(texts);
    inputs.run = MakeDefaultRun(state);
    const auto paragraph = MakeDefaultParagraph();
    inputs.alignment = paragraph->alignment;
    inputs.lineSpacing = paragraph->lineSpacing;
    // Without a design, vertical justification and font case stay 0 in the inputs.
    if (m_design) {
        inputs.verticalJustification = m_design->GetVerticalJustify();
        inputs.fontCase = m_design->GetFontCase();
    }
    return inputs;
}

void TextObject::Rebuild(int state, bool forced)
{
    // Content that is not external text is rebuilt only when forced; GetDocument forces whenever
    // it is asked to rebuild.
    if (!m_content || (!m_content->IsExternalText() && !forced)) return;
    auto texts = GetStateTexts(state, false);
    // With no texts the state's document is removed, and GetDocument falls back to the normal one.
    if (texts.empty()) {
        SetDocument(state, nullptr);
        return;
    }
    BuildInputs inputs = CurrentInputs(state, std::move(texts));
    // Example: a renderer that calls GetDocument(1, true) every frame gets the same laid-out
    // document while the hover text and the design stay unchanged.
    if (IsState(state)) {
        const auto index = static_cast<std::size_t>(state);
        if (m_documents[index] && m_builtFrom[index] && *m_builtFrom[index] == inputs) return;
    }
    // The run is built again here from the state instead of reusing the run stored in the inputs.
    auto document = MakeRichDocument(state, inputs.texts);
    ApplyDesignFontCase(*document);
    SetDocument(state, std::move(document));
    // The inputs are stored only after SetDocument, because SetDocument clears them.
    if (IsState(state)) m_builtFrom[static_cast<std::size_t>(state)] = std::move(inputs);
}

std::unique_ptr<TextDocument> TextObject::MakeRichDocument(int state, const std::vector<CStringW>& texts) const
{
    const auto run = MakeDefaultRun(state);
    auto document = MakeEmptyDocument();
    // The converter writes into the document, starting from the default run and paragraph; each
    // text is converted in turn onto the same document.
    HtmlTextConverter converter(document.get(), run.get(), MakeDefaultParagraph());
    for (const CStringW& text : texts)
        converter.Convert(text);
    return document;
}

std::unique_ptr<TextDocument> TextObject::MakePlainDocument(int state) const
{
    auto paragraph = MakeDefaultParagraph();
    paragraph->AddRun(MakeDefaultRun(state));
    auto document = MakeEmptyDocument();
    document->AddParagraph(std::move(paragraph));
    return document;
}

std::unique_ptr<TextDocument> TextObject::MakeEmptyDocument() const
{
    auto document = std::make_unique<TextDocument>();
    if (m_design) document->verticalJustification = m_design->GetVerticalJustify();
    return document;
}

void TextObject::ApplyDesignFontCase(TextDocument& document) const
{
    if (m_design) document.ApplyFontCase(m_design->GetFontCase());
}

void TextObject::SetDocument(int state, std::unique_ptr<TextDocument> document)
{
    // For an unknown state the passed document is destroyed when this call returns.
    if (!IsState(state)) return;
    m_documents[static_cast<std::size_t>(state)] = std::move(document);
    m_builtFrom[static_cast<std::size_t>(state)].reset();
}

std::vector<CStringW> TextObject::GetStateTexts(int state, bool plain) const
{
    if (!m_content) return {};
    // A clicked or hover text replaces the display items completely and is never stripped of
    // markup; a state without one falls through to the display items.
    if (state == 2 && m_content->GetClickedText()) return {m_content->GetClickedText()->GetText()};
    if (state == 1 && m_content->GetHoverText()) return {m_content->GetHoverText()->GetText()};
    std::vector<CStringW> texts = m_content->GetDisplayItems();
    // Only external text is stripped, when either the object's unformat flag or the plain argument
    // is set; empty entries are left alone.
    if ((m_unformat || plain) && m_content->IsExternalText()) {
        for (CStringW& text : texts) {
            if (!text.IsEmpty()) text = CStringW(QvUtils::StripMarkupTags(text.Str()));
        }
    }
    return texts;
}

CStringW TextObject::GetStateText(int state, bool plain) const
{
    // The parts are joined with no separator between them.
    CStringW joined;
    for (const CStringW& text : GetStateTexts(state, plain))
        joined += text;
    return joined;
}

void TextObject::SetText(const CStringW& text)
{
    if (m_content) m_content->AddText(text, true);
}

void TextObject::InvalidateLayout()
{
    for (auto& document : m_documents) {
        // Setting laidOut to 0 marks each document for a new layout; the documents themselves are
        // kept.
        if (document) document->laidOut = 0;
    }
}

bool TextObject::ReloadExternalText() { return m_content && m_content->ReloadExternalText(); }

int TextObject::GetScaleToFit() const
{
    if (m_design) {
        // A value from the design, when present, overrides the object's own value.
        if (const auto scale = m_design->GetScaleToFit()) return *scale;
    }
    return m_ownScaleToFit;
}

bool TextObject::HasHoverText() const { return m_content && HasNonEmptyValue(m_content->GetHoverText()); }

bool TextObject::HasClickedText() const { return m_content && HasNonEmptyValue(m_content->GetClickedText()); }

std::unique_ptr<TextRun> TextObject::MakeDefaultRun(int state) const
{
    auto run = std::make_unique<TextRun>();
    if (!m_design) return run;
    const DesignManager& design = *m_design;
    run->SetFaceName(design.GetFontFace().View());
    run->font.lfHeight = design.GetFontSize();
    run->characterSpacing = design.GetCharacterSpacing();
    // A weight of 0 is used when the text is not bold.
    run->font.lfWeight = design.IsBold() ? FW_BOLD : 0;
    run->font.lfItalic = design.IsItalic() ? 1 : 0;
    run->font.lfUnderline = design.IsUnderline() ? 1 : 0;
    run->outline = design.GetOutline();
    // The shadow and extrusion offsets are written through output parameters.
    design.GetShadow(run->shadowX, run->shadowY);
    design.GetExtrude(run->extrudeX, run->extrudeY);
    // Each pen is taken for the given state; a missing pen becomes 0.
    run->textColor = ToColorRef(design.GetTextPen(state));
    run->outlineColor = ToColorRef(design.GetOutlinePen(state));
    run->shadowColor = ToColorRef(design.GetShadowPen(state));
    run->extrudeColor = ToColorRef(design.GetExtrudePen(state));
    return run;
}

std::shared_ptr<TextParagraph> TextObject::MakeDefaultParagraph() const
{
    auto paragraph = std::make_shared<TextParagraph>();
    if (m_design) {
        paragraph->alignment = m_design->GetHorizontalJustify();
        paragraph->lineSpacing = m_design->GetLineSpacing();
    }
    return paragraph;
}

} // namespace QvLib
