// A design: the complete look of a slide object. A slide keeps named designs
// (DESIGN_BEGIN blocks) that objects use by name; every object keeps one
// unnamed design of its own for the style lines of its block.
#pragma once

#include "Lib/logic/Values.h"
#include "Lib/model/ColorsAndFills.h"
#include "Lib/model/ImageLayout.h"
#include "Lib/model/TextStyleBlock.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>

namespace QvLib {

// Receives the file paths stored in a slide's parts: the replicators list the
// media a channel needs, path relocation rewrites the stored paths.
class IPathVisitor {
public:
    // Told of a stored path; marker is the owner's path-marker flag.
    virtual void OnPath(const CStringW& path, bool marker) = 0;
    // True, with the replacement in result, when the path is to be rewritten.
    virtual bool RewritePath(const CStringW& path, CStringW& result) = 0;
    virtual ~IPathVisitor() = default;
};

// Hands one font path to the visitor (marker set). A text that begins with
// '[' (a placeholder) or that is a URL is not handed on. A query from a '?'
// after the first character on is kept off the path and put back after a
// replacement. Answers the new text when the visitor rewrote the path and
// rewrite is asked for.
std::optional<CStringW> VisitFontPath(IPathVisitor& visitor, const CStringW& text, bool rewrite);

} // namespace QvLib

// The border of a design. The plain copy clones the pens.
struct BorderSpec {
    std::optional<std::int32_t> kind;          // BORDER; 0 is no border
    std::optional<std::int32_t> thickness;     // THICKNESS
    std::shared_ptr<QvLib::IColor> pen;        // BPEN
    std::shared_ptr<QvLib::IColor> hoverPen;   // HOVER_BPEN
    std::shared_ptr<QvLib::IColor> clickedPen; // CLICKED_BPEN

    BorderSpec() = default;
    BorderSpec(const BorderSpec& other);
    BorderSpec& operator=(const BorderSpec&) = delete;

    // Kind and thickness with their set flags, and the other's border pen
    // (shared) when it has one; the hover and clicked pens stay.
    void Assign(const BorderSpec& other);
    // The pen of display state 0, 1 or 2; empty for any other number.
    std::shared_ptr<QvLib::IColor> GetPen(int state) const;
};

namespace QvLib {

// The font file a FONTPATH value names: the value without its query; none
// for a value in brackets or a web address.
std::optional<CStringW> FontFilePath(const CStringW& text);

class DesignObject {
public:
    // No name, no fills, an unset style block, an unset border, a new layout.
    DesignObject() = default;
    // Deep: nothing of the copy follows later changes of the source, except
    // the font size and the font path entries, which the style block shares.
    DesignObject(const DesignObject& other);
    DesignObject& operator=(const DesignObject&) = delete;

    // Drops the hover and clicked fills and resets the style block; with
    // defaults, also a new default normal fill and a border of kind 0,
    // thickness 2 and no pens. The name and the image layout stay.
    void Reset(bool withDefaults);

    const CStringW& GetName() const noexcept { return m_name; }
    void SetName(CStringW name) { m_name = std::move(name); }

    // The fill of display state 0, 1 or 2; null when absent or for any other
    // number. No fallback to the normal fill (the design manager does that).
    FillSpec* GetFill(int state) noexcept;
    const FillSpec* GetFill(int state) const noexcept;
    // The fill of state 0, 1 or 2, made with the values of FillSpec::Reset
    // when absent; std::out_of_range for any other number.
    FillSpec& EnsureFill(int state);
    // Replaces (or, with null, drops) the fill of state 0, 1 or 2;
    // std::out_of_range for any other number.
    void SetFill(int state, std::unique_ptr<FillSpec> fill);

    // BPEN, HOVER_BPEN, CLICKED_BPEN.
    std::shared_ptr<IColor> GetBorderPen(int state) const;
    // The pens of the style block's pen set of the state.
    std::shared_ptr<IColor> GetTextPen(int state) const;
    std::shared_ptr<IColor> GetOutlinePen(int state) const;
    std::shared_ptr<IColor> GetShadowPen(int state) const;
    std::shared_ptr<IColor> GetExtrudePen(int state) const;

    StyleBlock& GetStyle() noexcept { return m_style; }
    const StyleBlock& GetStyle() const noexcept { return m_style; }
    BorderSpec& GetBorder() noexcept { return m_border; }
    const BorderSpec& GetBorder() const noexcept { return m_border; }
    ImageLayout& GetImageLayout() noexcept { return m_imageLayout; }
    const ImageLayout& GetImageLayout() const noexcept { return m_imageLayout; }

    // Hands every font path of the style block to the visitor and, with
    // rewrite, stores what it rewrites. onlyMarked has no effect on a design.
    void VisitFontPaths(IPathVisitor* visitor, bool onlyMarked, bool rewrite);

    // With header a DESIGN_BEGIN block (its lines one level deeper than
    // indent); without, the style lines of an object block at indent.
    void Write(std::wostream& out, StyleWriteCarry* carry, bool withHeader, bool withFontBlock, int indent) const;

private:
    std::unique_ptr<FillSpec>* FillSlot(int state) noexcept;

    CStringW m_name;
    std::unique_ptr<FillSpec> m_normalFill;
    std::unique_ptr<FillSpec> m_hoverFill;
    std::unique_ptr<FillSpec> m_clickedFill;
    StyleBlock m_style;
    BorderSpec m_border;
    ImageLayout m_imageLayout;
};

// The channel reader's name for the record.
using DesignStyle = DesignObject;

} // namespace QvLib
