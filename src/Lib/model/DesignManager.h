// The look of one slide object, answered by one rule: the object's own design
// first, then the slide's design that the object uses (USE_DESIGN), then a
// fixed default.
#pragma once

#include "Lib/model/Design.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace QvLib {

// Reads text values and font variables as a caller sees them, where that
// differs from how they stand in the model (the update's scan applies a
// slide's variables without changing the slide).
class IValueView {
public:
    virtual CStringW TextOf(const std::shared_ptr<IText>& value) const = 0;
    virtual std::shared_ptr<IFontVariable> FontOf(const std::shared_ptr<IFontVariable>& font) const = 0;

protected:
    ~IValueView() = default;
};

class DesignManager {
public:
    DesignManager() = default;
    // Keeps the USE_DESIGN name and a deep copy of the own design; the used
    // design is attached again when the slide links its objects.
    DesignManager(const DesignManager& other);
    DesignManager& operator=(const DesignManager&) = delete;

    DesignObject* GetOwnDesign() const noexcept { return m_ownDesign.get(); }
    // The own design, made empty when there is none.
    DesignObject& EnsureOwnDesign();
    void SetOwnDesign(std::unique_ptr<DesignObject> design) { m_ownDesign = std::move(design); }
    const std::shared_ptr<DesignObject>& GetUsedDesign() const noexcept { return m_usedDesign; }
    void SetUsedDesign(std::shared_ptr<DesignObject> design) { m_usedDesign = std::move(design); }
    const CStringW& GetUsedDesignName() const noexcept { return m_usedDesignName; }
    void SetUsedDesignName(CStringW name) { m_usedDesignName = std::move(name); }

    // ---- font and text ---------------------------------------------------
    // A font variable's face, else the face; "Arial" when neither design has
    // one.
    CStringW GetFontFace() const;
    std::int32_t GetFontSize() const; // 50
    bool IsBold() const;
    bool IsItalic() const;
    bool IsUnderline() const;
    bool GetStyleFlag12() const; // STYLE bit 0x1000
    std::int32_t GetCharacterSpacing() const;
    std::int32_t GetLineSpacing() const;
    std::int32_t GetOutline() const;
    void GetShadow(std::int32_t& x, std::int32_t& y) const;
    void GetExtrude(std::int32_t& x, std::int32_t& y) const;
    std::int32_t GetHorizontalJustify() const; // 0 CENTER, 1 LEFT, 2 RIGHT
    std::int32_t GetVerticalJustify() const;   // 0 VCENTER, 1 TOP, 2 BOTTOM
    std::int32_t GetTextWrap() const;
    std::optional<std::int32_t> GetScaleToFit() const;
    // The own design's letter case unless it is 0, else the used design's.
    std::int32_t GetFontCase() const;
    // Any output may be null. Top, right and bottom fall back to the left.
    void GetPaddings(std::int32_t* left, std::int32_t* top, std::int32_t* right, std::int32_t* bottom) const;
    // The font files to load: the own design's FONTPATH list, else the used
    // design's (never both), then the font file of the first font variable;
    // the values read through the view when one is given.
    std::vector<CStringW> GetFontPaths(const IValueView* view = nullptr) const;

    // ---- image -------------------------------------------------------------
    std::shared_ptr<INumber> GetBlurDeviation() const;
    std::shared_ptr<IColor> GetSvgFill() const;
    std::shared_ptr<IColor> GetSvgStroke() const;
    // The first given position, own then used; else BPOS 0 (stretch, centred).
    ImagePosition GetImagePosition() const;

    // ---- by display state: the state's value, own then used, then the normal
    // state's value, own then used ----------------------------------------------
    FillSpec* GetFill(int state) const;
    std::shared_ptr<IColor> GetBorderPen(int state) const;
    std::shared_ptr<IColor> GetTextPen(int state) const;
    std::shared_ptr<IColor> GetOutlinePen(int state) const;
    std::shared_ptr<IColor> GetShadowPen(int state) const;
    std::shared_ptr<IColor> GetExtrudePen(int state) const;

    // ---- whether the object needs its own hover and clicked renderings ---------
    bool AnyHoverPen() const;
    bool HasHoverVariant() const;
    bool AnyClickedPen() const;
    bool HasClickedVariant() const;

private:
    // The own design, then the used design; either may be null.
    std::array<DesignObject*, 2> Designs() const noexcept { return {m_ownDesign.get(), m_usedDesign.get()}; }
    // The first value that the lookup finds (a set optional, a non-null
    // pointer) in the own design, then the used design; else an empty value.
    template <class Lookup> auto FirstFound(Lookup lookup) const -> decltype(lookup(std::declval<DesignObject&>()));
    // FirstFound for the state, then for the normal state.
    template <class Lookup>
    auto ByState(int state, Lookup lookup) const -> decltype(lookup(std::declval<DesignObject&>(), 0));
    bool AnyPen(int state) const;
    bool HasVariant(int state) const;

    std::unique_ptr<DesignObject> m_ownDesign;
    std::shared_ptr<DesignObject> m_usedDesign;
    CStringW m_usedDesignName;
};

} // namespace QvLib
