/*
 * Resolves every style, image and pen property of an object across the designs that Designs()
 * lists. FirstFound asks each non-null design in turn and returns the first answer that tests
 * true; each getter then supplies its own default when no design answers. ByState first searches
 * every design for the asked display state and only then searches every design for state 0. The
 * own design is made lazily by EnsureOwnDesign.
 */
#include "Lib/model/DesignManager.h"

namespace QvLib {

// The lookup's result must test as bool and be value-initializable, such as std::optional, a
// pointer, a shared_ptr or bool. When nothing is found, return {} gives an empty optional, a null
// pointer or false.
template <class Lookup>
auto DesignManager::FirstFound(Lookup lookup) const -> decltype(lookup(std::declval<DesignObject&>()))
{
    for (DesignObject* design : Designs()) {
        if (!design) continue;
        if (auto found = lookup(*design)) return found;
    }
    return {};
}

// For example, GetFill(1) returns the first hover fill of any design, else the first normal fill.
// A state above 2 finds nothing in the first pass and so also falls back to state 0.
template <class Lookup>
auto DesignManager::ByState(int state, Lookup lookup) const -> decltype(lookup(std::declval<DesignObject&>(), 0))
{
    if (auto found = FirstFound([&](DesignObject& design) { return lookup(design, state); })) return found;
    return FirstFound([&](DesignObject& design) { return lookup(design, 0); });
}

// The own design is deep-copied, so later edits to either manager's own design do not reach the
// other; a missing own design stays missing.
DesignManager::DesignManager(const DesignManager& other)
    : m_ownDesign(other.m_ownDesign ? std::make_unique<DesignObject>(*other.m_ownDesign) : nullptr),
      m_usedDesignName(other.m_usedDesignName)
{
}

DesignObject& DesignManager::EnsureOwnDesign()
{
    if (!m_ownDesign) m_ownDesign = std::make_unique<DesignObject>();
    return *m_ownDesign;
}

// ---- font and text -----------------------------------------------------------

CStringW DesignManager::GetFontFace() const
{
    auto face = FirstFound([](DesignObject& design) -> std::optional<CStringW> {
        const StyleBlock& style = design.GetStyle();
        // Within one design a non-empty font variable wins over the face text. A design with
        // neither is passed over, and "Arial" is used when no design answers.
        if (style.fontVariable && !style.fontVariable->IsEmpty()) return style.fontVariable->GetFace();
        if (!style.face.IsEmpty()) return style.face;
        return std::nullopt;
    });
    return face ? *face : CStringW(L"Arial");
}

std::int32_t DesignManager::GetFontSize() const
{
    return FirstFound([](DesignObject& design) -> std::optional<std::int32_t> {
               const auto& size = design.GetStyle().size;
               // The size value's current number is read, with 50 when no design sets a size.
               return size ? std::optional(size->GetValue()) : std::nullopt;
           })
        .value_or(50);
}

bool DesignManager::IsBold() const
{
    // The optional is tested for being set, not for its value, so a bold set to false in an
    // earlier design also ends the search. The same holds for the other flags and numbers below.
    return FirstFound([](DesignObject& design) { return design.GetStyle().bold; }).value_or(false);
}

bool DesignManager::IsItalic() const
{
    return FirstFound([](DesignObject& design) { return design.GetStyle().italic; }).value_or(false);
}

bool DesignManager::IsUnderline() const
{
    return FirstFound([](DesignObject& design) { return design.GetStyle().underline; }).value_or(false);
}

bool DesignManager::GetStyleFlag12() const
{
    return FirstFound([](DesignObject& design) { return design.GetStyle().flag12; }).value_or(false);
}

std::int32_t DesignManager::GetCharacterSpacing() const
{
    return FirstFound([](DesignObject& design) { return design.GetStyle().characterSpacing; }).value_or(0);
}

std::int32_t DesignManager::GetLineSpacing() const
{
    return FirstFound([](DesignObject& design) { return design.GetStyle().lineSpacing; }).value_or(0);
}

std::int32_t DesignManager::GetOutline() const
{
    return FirstFound([](DesignObject& design) { return design.GetStyle().outline; }).value_or(0);
}

void DesignManager::GetShadow(std::int32_t& x, std::int32_t& y) const
{
    // Each coordinate is searched separately, so x and y may come from different designs.
    x = FirstFound([](DesignObject& design) { return design.GetStyle().shadowX; }).value_or(0);
    y = FirstFound([](DesignObject& design) { return design.GetStyle().shadowY; }).value_or(0);
}

void DesignManager::GetExtrude(std::int32_t& x, std::int32_t& y) const
{
    x = FirstFound([](DesignObject& design) { return design.GetStyle().extrudeX; }).value_or(0);
    y = FirstFound([](DesignObject& design) { return design.GetStyle().extrudeY; }).value_or(0);
}

std::int32_t DesignManager::GetHorizontalJustify() const
{
    return FirstFound([](DesignObject& design) { return design.GetStyle().horizontalJustify; }).value_or(0);
}

std::int32_t DesignManager::GetVerticalJustify() const
{
    return FirstFound([](DesignObject& design) { return design.GetStyle().verticalJustify; }).value_or(0);
}

std::int32_t DesignManager::GetTextWrap() const
{
    return FirstFound([](DesignObject& design) { return design.GetStyle().textWrap; }).value_or(0);
}

std::optional<std::int32_t> DesignManager::GetScaleToFit() const
{
    return FirstFound([](DesignObject& design) { return design.GetStyle().scaleToFit; });
}

std::int32_t DesignManager::GetFontCase() const
{
    // A letter case of 0 means "unchanged" and cannot override the used
    // design's.
    return FirstFound([](DesignObject& design) -> std::optional<std::int32_t> {
               const std::int32_t letterCase = design.GetStyle().letterCase;
               // FONTCASE_UNCHANGED is turned into no answer so that a later design's case can
               // still apply.
               return letterCase != FONTCASE_UNCHANGED ? std::optional(letterCase) : std::nullopt;
           })
        .value_or(FONTCASE_UNCHANGED);
}

void DesignManager::GetPaddings(std::int32_t* left, std::int32_t* top, std::int32_t* right, std::int32_t* bottom) const
{
    // Index 0 to 3 are left, top, right and bottom, and each side is searched separately.
    auto side = [this](std::size_t index) {
        return FirstFound([index](DesignObject& design) -> std::optional<std::int32_t> {
            const auto& number = design.GetStyle().padding[index];
            return number ? std::optional(number->GetValue()) : std::nullopt;
        });
    };
    const std::int32_t leftValue = side(0).value_or(0);
    if (left) *left = leftValue;
    // An unset side falls back to the resolved left, then 0; for example, only a left padding of 8
    // gives 8 on all four sides. Null output pointers are skipped.
    if (top) *top = side(1).value_or(leftValue);
    if (right) *right = side(2).value_or(leftValue);
    if (bottom) *bottom = side(3).value_or(leftValue);
}

std::vector<CStringW> DesignManager::GetFontPaths(const IValueView* view) const
{
    std::vector<CStringW> paths;
    // Font paths come from the first design whose list is non-empty; the lists of several designs
    // are not merged.
    const DesignObject* listed = FirstFound(
        [](DesignObject& design) -> DesignObject* { return design.GetStyle().fontPaths.empty() ? nullptr : &design; });
    if (listed) {
        for (const auto& entry : listed->GetStyle().fontPaths) {
            if (!entry) continue;
            // The view, when given, supplies the entry's text; empty texts are dropped.
            CStringW text = view ? view->TextOf(entry) : entry->GetText();
            if (!text.IsEmpty()) paths.push_back(std::move(text));
        }
    }
    // The font variable is mapped through the view when there is one. An empty variable is passed
    // over, and a found variable's font path goes last in the list.
    auto font = FirstFound([view](DesignObject& design) -> std::shared_ptr<IFontVariable> {
        const auto& declared = design.GetStyle().fontVariable;
        const auto variable = view && declared ? view->FontOf(declared) : declared;
        return variable && !variable->IsEmpty() ? variable : nullptr;
    });
    if (font) paths.push_back(font->GetFontPath());
    return paths;
}

// ---- image -------------------------------------------------------------------

std::shared_ptr<INumber> DesignManager::GetBlurDeviation() const
{
    return FirstFound([](DesignObject& design) { return design.GetImageLayout().GetBlurDeviation(); });
}

std::shared_ptr<IColor> DesignManager::GetSvgFill() const
{
    return FirstFound([](DesignObject& design) { return design.GetImageLayout().GetSvgFill(); });
}

std::shared_ptr<IColor> DesignManager::GetSvgStroke() const
{
    return FirstFound([](DesignObject& design) { return design.GetImageLayout().GetSvgStroke(); });
}

ImagePosition DesignManager::GetImagePosition() const
{
    auto given = FirstFound([](DesignObject& design) -> std::optional<ImagePosition> {
        const ImagePosition& position = design.GetImageLayout().GetPosition();
        // Only a position marked as given answers; otherwise the result is a position built from
        // BPOS code 0.
        return position.IsGiven() ? std::optional(position) : std::nullopt;
    });
    if (given) return *given;
    ImagePosition stretched;
    stretched.SetFromBpos(0);
    return stretched;
}

// ---- by display state ----------------------------------------------------------

FillSpec* DesignManager::GetFill(int state) const
{
    return ByState(state, [](DesignObject& design, int s) { return design.GetFill(s); });
}

std::shared_ptr<IColor> DesignManager::GetBorderPen(int state) const
{
    return ByState(state, [](DesignObject& design, int s) { return design.GetBorderPen(s); });
}

std::shared_ptr<IColor> DesignManager::GetTextPen(int state) const
{
    return ByState(state, [](DesignObject& design, int s) { return design.GetTextPen(s); });
}

std::shared_ptr<IColor> DesignManager::GetOutlinePen(int state) const
{
    return ByState(state, [](DesignObject& design, int s) { return design.GetOutlinePen(s); });
}

std::shared_ptr<IColor> DesignManager::GetShadowPen(int state) const
{
    return ByState(state, [](DesignObject& design, int s) { return design.GetShadowPen(s); });
}

std::shared_ptr<IColor> DesignManager::GetExtrudePen(int state) const
{
    return ByState(state, [](DesignObject& design, int s) { return design.GetExtrudePen(s); });
}

// ---- variants ------------------------------------------------------------------

bool DesignManager::AnyPen(int state) const
{
    // The lookup answers bool, so this is true as soon as any design's pen set for the state holds
    // a pen.
    return FirstFound([state](DesignObject& design) {
        const PenSet* pens = design.GetStyle().GetPenSet(state);
        return pens && pens->Any();
    });
}

bool DesignManager::HasVariant(int state) const
{
    // Unlike ByState, this checks only the asked state, with no fallback to state 0. A fill, a
    // border pen or any style pen of that state counts as a variant.
    return FirstFound([state](DesignObject& design) {
               return design.GetFill(state) != nullptr || design.GetBorderPen(state) != nullptr;
           }) ||
           AnyPen(state);
}

// States 1 and 2 are the hover and clicked variants.
bool DesignManager::AnyHoverPen() const { return AnyPen(1); }

bool DesignManager::HasHoverVariant() const { return HasVariant(1); }

bool DesignManager::AnyClickedPen() const { return AnyPen(2); }

bool DesignManager::HasClickedVariant() const { return HasVariant(2); }

} // namespace QvLib
