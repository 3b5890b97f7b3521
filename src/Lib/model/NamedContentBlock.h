// A slide-level CONTENT_BEGIN .. CONTENT_END block: a name, a keyword and up
// to four contents (text, image, media, web page) that objects pull in with
// USE_CONTENT. The slide keeps these blocks and finds them by keyword and by
// name; the condition functions ask whether a block is filled.
#pragma once

#include "Lib/model/ContentObjects.h"
#include "Lib/model/TextContent.h"

#include <memory>
#include <optional>
#include <ostream>

namespace QvLib {

class ContentObject : public IContentObjectImage {
public:
    ContentObject() = default;
    // Name and keyword, and a new copy of every present content.
    ContentObject(const ContentObject& other);
    ContentObject& operator=(const ContentObject&) = delete;

    // CONTENT_BEGIN, then one level deeper NAME, KEYWORD and the contents
    // (image, media, text, web page), each of the first three after a FLAGS
    // line with the union of the bits so far when that is not zero; then
    // CONTENT_END.
    void Write(std::wostream& out, int level) const;

    // True without contents. A present image, media or web-page content
    // that is empty makes it false; so does a text content unless its own
    // emptiness test answers true and it has a non-empty file path.
    bool HasNoEmptyPart() const;
    // Exact comparison; false without a keyword.
    bool KeywordEquals(const CStringW& keyword) const;
    // Comparison without case; false without a name.
    bool NameEqualsNoCase(const CStringW& name) const;
    // The image, media and text contents' path walks (not the web page's).
    void ApplyToPaths(IPathVisitor* visitor, bool onlyMarked, bool rewrite);
    // The image content's code; 0 without an image content.
    std::int32_t GetBackgroundPositionCode() const override;

    const std::optional<CStringW>& GetName() const noexcept { return m_name; }
    void SetName(std::optional<CStringW> name) { m_name = std::move(name); }
    const std::optional<CStringW>& GetKeyword() const noexcept { return m_keyword; }
    void SetKeyword(std::optional<CStringW> keyword) { m_keyword = std::move(keyword); }
    std::shared_ptr<ContentObjectText> GetTextContent() const { return m_text; }
    void SetTextContent(std::shared_ptr<ContentObjectText> content) { m_text = std::move(content); }
    std::shared_ptr<ContentObjectImage> GetImageContent() const { return m_image; }
    void SetImageContent(std::shared_ptr<ContentObjectImage> content) { m_image = std::move(content); }
    std::shared_ptr<ContentObjectMedia> GetMediaContent() const { return m_media; }
    void SetMediaContent(std::shared_ptr<ContentObjectMedia> content) { m_media = std::move(content); }
    std::shared_ptr<ContentObjectBrowser> GetBrowserContent() const { return m_browser; }
    void SetBrowserContent(std::shared_ptr<ContentObjectBrowser> content) { m_browser = std::move(content); }

private:
    std::optional<CStringW> m_name;
    std::optional<CStringW> m_keyword;
    std::shared_ptr<ContentObjectText> m_text;
    std::shared_ptr<ContentObjectImage> m_image;
    std::shared_ptr<ContentObjectMedia> m_media;
    std::shared_ptr<ContentObjectBrowser> m_browser;
};

} // namespace QvLib
