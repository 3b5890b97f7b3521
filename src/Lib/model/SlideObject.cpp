/*
 * Implements the slide object: deep copying of its parts, content lookups through those parts, the
 * rule that a browser or media part excludes other visual parts, background fills on the own
 * design, and binding a post branch to a feed variable. Content getters go through the owning
 * part, so an absent part yields null rather than an error. Design and fill changes always go
 * through the design manager's own design, which NormalFill creates on demand.
 */
#include "Lib/model/SlideObject.h"

#include "Lib/logic/Variables.h"
#include "Lib/model/FeedTarget.h"

#include <stdexcept>

namespace QvLib {

namespace {

// A null part stays null; otherwise the copy is a new object made by T's copy constructor, owned
// by the copy alone.
template <class T> std::unique_ptr<T> CopyOwned(const std::unique_ptr<T>& part)
{
    return part ? std::make_unique<T>(*part) : nullptr;
}

// Makes a fresh shared object, so the copy does not share the part with the source.
template <class T> std::shared_ptr<T> CopyShared(const std::shared_ptr<T>& part)
{
    return part ? std::make_shared<T>(*part) : nullptr;
}

// The fill type of a SetBackgroundFill kind: the transitions 0 to 6 map to
// the types 1 to 6 and 10; anything else shows no background.
std::int32_t FillTypeOfKind(std::int32_t kind)
{
    // Kind 0 gives type 1 and kind 5 gives type 6; kind 6 jumps to 10; kind 7 or -1 falls through
    // to FILL_NONE.
    if (kind >= 0 && kind <= 5) return kind + 1;
    if (kind == 6) return 10;
    return FILL_NONE;
}

// Byte n of a 0x00BBGGRR colour (0 red, 1 green, 2 blue).
BYTE ColorByte(std::uint32_t color, int n) { return static_cast<BYTE>(color >> (8 * n)); }

} // namespace

CObj::CObj(const CStringW& name)
    : TextNode(kObjectNode), m_name(name), m_designManager(std::make_shared<DesignManager>())
{
}

// The branch goes through Clone so it keeps its dynamic class; the display state is not copied but
// reset to normal, and the design manager is copied into a new one so edits to the copy's design
// never reach the source.
CObj::CObj(const CObj& other)
    : ISlideObject(other), TextNode(other), m_name(other.m_name), m_branchContent(CopyShared(other.m_branchContent)),
      m_delay(other.m_delay), m_erase(other.m_erase), m_ticker(CopyOwned(other.m_ticker)),
      m_clock(CopyOwned(other.m_clock)), m_branch(other.m_branch ? other.m_branch->Clone() : nullptr),
      m_channelMapFlags(other.m_channelMapFlags), m_slideItself(other.m_slideItself), m_id(other.m_id),
      m_global(other.m_global), m_blockForm(other.m_blockForm), m_textReference(CopyOwned(other.m_textReference)),
      m_branchReference(CopyOwned(other.m_branchReference)), m_imageReference(CopyOwned(other.m_imageReference)),
      m_timeDisplay(CopyOwned(other.m_timeDisplay)), m_xmlWidget(CopyShared(other.m_xmlWidget)),
      m_contentReference(CopyOwned(other.m_contentReference)), m_postBranch(CopyOwned(other.m_postBranch)),
      m_hiddenBranch(CopyOwned(other.m_hiddenBranch)), m_textObject(CopyOwned(other.m_textObject)),
      m_imagePart(CopyOwned(other.m_imagePart)), m_mediaPart(CopyOwned(other.m_mediaPart)),
      m_browserPart(CopyOwned(other.m_browserPart)), m_displayState(OBJECT_STATE_NORMAL),
      m_designManager(std::make_shared<DesignManager>(*other.m_designManager)),
      m_unformatContent(other.m_unformatContent)
{
}

CObj::~CObj() = default;

// ---- contents ---------------------------------------------------------------------

std::int32_t CObj::GetBackgroundPositionCode() const { return m_designManager->GetImagePosition().GetBposCode(); }

std::shared_ptr<ContentObjectText> CObj::GetTextContent() const
{
    return m_textObject ? m_textObject->GetContent() : nullptr;
}

std::shared_ptr<ContentObjectMedia> CObj::GetMediaContent() const
{
    return m_mediaPart ? m_mediaPart->GetContent() : nullptr;
}

std::shared_ptr<ContentObjectBrowser> CObj::GetBrowserContent() const
{
    return m_browserPart ? m_browserPart->GetContent() : nullptr;
}

std::shared_ptr<ContentObjectImage> CObj::GetImageContent() const
{
    return m_imagePart ? m_imagePart->GetImageContent() : nullptr;
}

std::array<std::shared_ptr<BaseContentObject>, 4> CObj::GetPartContents() const
{
    return {GetImageContent(), GetMediaContent(), GetTextContent(), m_branchContent};
}

std::shared_ptr<BaseContentObject> CObj::GetContent() const
{
    // Media wins over image, and image over text; browser and branch contents are never returned
    // here.
    if (auto media = GetMediaContent()) return media;
    if (auto image = GetImageContent()) return image;
    return GetTextContent();
}

void CObj::SetBrowserPart(std::unique_ptr<BrowserPart> part)
{
    m_browserPart = std::move(part);
    // The other parts are reset even when the new part is null, so passing null clears every
    // visual part.
    m_imagePart.reset();
    m_mediaPart.reset();
    m_textObject.reset();
}

void CObj::SetMediaPart(std::unique_ptr<MediaPart> part)
{
    m_mediaPart = std::move(part);
    m_imagePart.reset();
    m_textObject.reset();
    m_browserPart.reset();
}

bool CObj::IsTextEmpty() const
{
    const auto text = GetTextContent();
    return !text || text->IsEmpty();
}

bool CObj::IsContentEmpty() const
{
    // Text is left out, so an object holding only text still reads as content-empty.
    const auto present = [](const auto& content) { return content && !content->IsEmpty(); };
    return !(present(GetImageContent()) || present(GetMediaContent()) || present(GetBrowserContent()));
}

CStringW CObj::GetDisplayText() const
{
    return m_textObject ? m_textObject->GetStateText(m_displayState, false) : CStringW();
}

CStringW CObj::GetPlainText() const
{
    if (m_textObject) {
        // Only a laid-out normal-state document counts; otherwise the display text is used, which
        // follows the current display state and may be the hover or clicked text.
        const TextDocument* normal = m_textObject->GetDocument(OBJECT_STATE_NORMAL, false);
        if (normal && normal->laidOut) return normal->GetPlainText();
    }
    return GetDisplayText();
}

bool CObj::HasMediaContent() const
{
    const auto media = GetMediaContent();
    return media && media->GetSource() && !media->GetSource()->IsEmpty();
}

void CObj::SetPostBranchForVariable(const CStringW& variableName, const CStringW& target)
{
    // A branch content whose source is absent or is not a text variable leaves the post branch
    // untouched.
    const auto* variable =
        m_branchContent ? dynamic_cast<const ITextVariable*>(m_branchContent->GetSource().get()) : nullptr;
    if (!variable || variable->GetName().Str() != variableName.Str()) return;
    // A post branch runs without a click and may start programs or open
    // files; a value from a feed may only lead to a slide or a web page.
    const std::wstring allowed = FilterFeedTarget(target.Str(), "Post branch");
    // An empty result means the target was refused; the existing post branch, if any, stays as it
    // was.
    if (allowed.empty()) return;
    if (!m_postBranch) m_postBranch = std::make_unique<BranchOptions>();
    m_postBranch->SetTarget(std::make_shared<Text>(CStringW(allowed)));
}

void CObj::ApplyToParts(IPathVisitor* visitor, bool onlyMarked, bool rewrite)
{
    // This does not create an own design, unlike CObj::GetOwnDesign; without one, no font paths
    // are visited.
    if (DesignObject* own = m_designManager->GetOwnDesign()) own->VisitFontPaths(visitor, onlyMarked, rewrite);
    for (const auto& content : GetPartContents()) {
        if (content) content->ApplyToPaths(visitor, onlyMarked, rewrite);
    }
}

// ---- design ---------------------------------------------------------------------------

DesignObject* CObj::GetOwnDesign() { return &m_designManager->EnsureOwnDesign(); }

std::int32_t CObj::GetTextWrap() const { return m_designManager->GetTextWrap(); }

std::int32_t CObj::GetScaleToFit() const
{
    const auto scaleToFit = m_designManager->GetScaleToFit();
    if (!scaleToFit) throw std::logic_error("Value of Nullable is not set.");
    return *scaleToFit;
}

std::vector<CStringW> CObj::GetFontPaths() const { return m_designManager->GetFontPaths(); }

FillSpec& CObj::NormalFill() { return GetOwnDesign()->EnsureFill(OBJECT_STATE_NORMAL); }

void CObj::SetBackgroundFill(std::int32_t kind, std::int32_t steps, std::span<const std::uint32_t> colors)
{
    // For kind 2 with one colour 0x000000FF, the fill becomes type 3, one colour, red 255, green
    // 0, blue 0, alpha 255; the new list replaces the fill's colours whole.
    FillSpec& fill = NormalFill();
    FillSpec::ColorList list;
    list.reserve(colors.size());
    for (const std::uint32_t color : colors) {
        AppendBounded(
            list, std::make_shared<ColorWithAlpha>(ColorByte(color, 0), ColorByte(color, 1), ColorByte(color, 2), 255));
    }
    fill.SetType(FillTypeOfKind(kind));
    fill.SetColorCount(static_cast<std::int32_t>(colors.size()));
    fill.SetSteps(steps);
    fill.GetColors() = std::move(list);
}

void CObj::SetBackgroundColor(BYTE red, BYTE green, BYTE blue)
{
    FillSpec& fill = NormalFill();
    fill.SetSingleColor(red, green, blue);
    // The fill type is left to SetSingleColor; only the colour count is set here.
    fill.SetColorCount(1);
}

void CObj::ClearBackground()
{
    FillSpec& fill = NormalFill();
    // The colour list itself is left in place; only the type and the count change.
    fill.SetType(FILL_NONE);
    fill.SetColorCount(0);
}

// ---- copies and the tree ----------------------------------------------------------------

std::unique_ptr<CObj> CObj::CloneObject() const { return std::make_unique<CObj>(*this); }

// Going through the virtual CloneObject lets a derived object's Clone produce its own class.
std::unique_ptr<TextNode> CObj::Clone() const { return CloneObject(); }

void CObj::Write(std::wostream& out, int level, StyleWriteCarry* carry) const
{
    // Forwards to the interface Write, passing the stored slide-itself flag and reordering the
    // level and carry arguments.
    Write(out, m_slideItself, carry, level);
}

// The plain slide object places nothing; derived classes write their shape here.
void CObj::WriteShape(std::wostream&, int) const {}

} // namespace QvLib
