#include "Common/render/D2DImageRenderer.h"

#include "Lib/model/ImagePart.h"
#include "Lib/model/XmlFile.h"
#include "Utils/Log.h"

#include <librsvg/rsvg.h>

#include <charconv>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>

namespace QvCommon {

namespace {

struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
using RsvgHandlePtr = std::unique_ptr<RsvgHandle, GObjectUnref>;

std::string Serialise(const pugi::xml_document& document)
{
    std::ostringstream text;
    document.save(text, "", pugi::format_raw);
    return text.str();
}

// A librsvg handle of the document text. No base file is given, so a
// reference to another file (an image, a style sheet) is never loaded.
RsvgHandlePtr LoadHandle(const std::string& text)
{
    GError* error = nullptr;
    RsvgHandlePtr handle(rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(text.data()), text.size(), &error));
    if (error) g_error_free(error);
    return handle;
}

// The document of the file; none (logged) when it cannot be read.
std::optional<pugi::xml_document> LoadDocument(const CStringW& path)
{
    if (path.IsEmpty()) return std::nullopt;
    std::optional<pugi::xml_document> document(std::in_place);
    if (!QvLib::LoadXmlFile(*document, path) || !document->document_element()) {
        QvUtils::ReportHResultFailure(E_FAIL, L"SvgRenderer::GetSvgDocument::CreateSvgDocument");
        return std::nullopt;
    }
    return document;
}

std::string HexColor(const QvLib::IColor& color)
{
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", color.GetRed(), color.GetGreen(), color.GetBlue());
    return text;
}

// A length in the C locale's notation, whatever the process locale.
std::string Number(double value)
{
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

void SetAttribute(pugi::xml_node node, const char* name, const std::string& value)
{
    pugi::xml_attribute attribute = node.attribute(name);
    if (!attribute) attribute = node.append_attribute(name);
    attribute.set_value(value.c_str());
}

} // namespace

bool SvgRenderer::GetImageSize(ImagePart* part, const CStringW& path, float* width, float* height)
{
    *width = 0;
    *height = 0;
    const std::optional<pugi::xml_document> document = LoadDocument(path);
    if (!document) return false;
    const RsvgHandlePtr handle = LoadHandle(Serialise(*document));
    if (!handle) {
        QvUtils::ReportHResultFailure(E_FAIL, L"SvgRenderer::GetSvgDocument::CreateSvgDocument");
        return false;
    }
    part->SetSvg(true);
    gboolean hasWidth = FALSE, hasHeight = FALSE, hasViewBox = FALSE;
    RsvgLength documentWidth{}, documentHeight{};
    RsvgRectangle viewBox{};
    rsvg_handle_get_intrinsic_dimensions(handle.get(), &hasWidth, &documentWidth, &hasHeight, &documentHeight,
                                         &hasViewBox, &viewBox);
    if (hasViewBox) {
        *width = static_cast<float>(viewBox.width);
        *height = static_cast<float>(viewBox.height);
    } else {
        // librsvg answers 100 % for a missing side; a relative one has no size
        // of its own either.
        const auto length = [](gboolean has, const RsvgLength& value) {
            return has && value.unit != RSVG_UNIT_PERCENT ? static_cast<float>(value.length) : 0.0f;
        };
        *width = length(hasWidth, documentWidth);
        *height = length(hasHeight, documentHeight);
    }
    return true;
}

bool SvgRenderer::DrawSvg(QvGfx::RenderTarget& target, const ImagePart* part, const CStringW& path,
                          const QvGfx::RectF& viewport, const QvGfx::RectF& clip)
{
    std::optional<pugi::xml_document> document = LoadDocument(path);
    if (!document) return false;
    pugi::xml_node root = document->document_element();
    // The recolouring reaches the root only: children that set their own
    // fill or stroke keep it, the others inherit the new one.
    if (const std::shared_ptr<QvLib::IColor> fill = part->GetSvgFillColor())
        SetAttribute(root, "fill", HexColor(*fill));
    if (const std::shared_ptr<QvLib::IColor> stroke = part->GetSvgStrokeColor())
        SetAttribute(root, "stroke", HexColor(*stroke));
    // The viewport is the document's size: a view box is fitted into it by
    // the document's own aspect rules, and a document without one is drawn
    // at one unit per DIP from the viewport's corner rather than stretched.
    const double viewportWidth = viewport.right - viewport.left;
    const double viewportHeight = viewport.bottom - viewport.top;
    SetAttribute(root, "width", Number(viewportWidth));
    SetAttribute(root, "height", Number(viewportHeight));
    const RsvgHandlePtr handle = LoadHandle(Serialise(*document));
    if (!handle) {
        QvUtils::ReportHResultFailure(E_FAIL, L"SvgRenderer::GetSvgDocument::CreateSvgDocument");
        return false;
    }

    target.PushAxisAlignedClip(clip, QvGfx::AntialiasMode::Aliased);
    cairo_t* cr = target.GetCairo();
    cairo_save(cr);
    const RsvgRectangle area{viewport.left, viewport.top, viewportWidth, viewportHeight};
    GError* error = nullptr;
    const bool drawn = rsvg_handle_render_document(handle.get(), cr, &area, &error);
    if (error) g_error_free(error);
    cairo_restore(cr);
    target.PopAxisAlignedClip();
    return drawn;
}

} // namespace QvCommon
