// What a slide object shows apart from its design: an image with its hover,
// clicked and QR-code variants, a media file, a web page, a branch value,
// and (TextContent.h) a text. Every content keeps its main value as a shared
// text value (a constant or a variable) and the flag bytes that the object's
// FLAGS word carries; each writes its own channel text lines.
//
// A slide object holds its image content through an ImagePart (ImagePart.h)
// and its media and browser contents through the small owning records
// MediaPart and BrowserPart below. Contents are shared: a named content block
// (NamedContentBlock.h) and the objects that use it hold the same content.
#pragma once

#include "Lib/logic/Values.h"
#include "Lib/model/Design.h"
#include "Lib/model/ImageLayout.h"
#include "Platform/Win/CString.h"

#include <cstdint>
#include <memory>
#include <ostream>

namespace QvLib {

// The legacy BPOS code of an image placement (ImageLayout.h).
class IContentObjectImage {
public:
    virtual std::int32_t GetBackgroundPositionCode() const = 0;
    virtual ~IContentObjectImage() = default;
};

class BaseContentObject {
public:
    virtual ~BaseContentObject() = default;
    BaseContentObject& operator=(const BaseContentObject&) = delete;

    // True without a source, else the source's own emptiness.
    virtual bool IsEmpty() const;
    // The content's channel text lines, indented at level.
    virtual void Write(std::wostream& out, int level) const = 0;
    // Hands every stored path of the content to the visitor's OnPath with the
    // path marker and, with rewrite, replaces the ones that the visitor's
    // RewritePath maps. A walk restricted to marked contents (onlyMarked)
    // skips a content whose walk flag is clear. A text that starts with '['
    // (a placeholder) is not handed on; a query from the first '?' on is kept
    // off the path and put back after its replacement.
    virtual void ApplyToPaths(IPathVisitor* visitor, bool onlyMarked, bool rewrite);
    // The bits this content adds to the FLAGS word of its object or content
    // block.
    virtual std::uint32_t GetFlagsBits() const = 0;
    // The inverse: the content's flags from the bits of a FLAGS word, so
    // that GetFlagsBits gives those bits back. Bits of other contents are
    // ignored.
    virtual void SetFromFlagsBits(std::uint32_t flags) = 0;

    std::shared_ptr<IText> GetSource() const { return m_source; }
    void SetSource(std::shared_ptr<IText> source) { m_source = std::move(source); }
    // The source's current text; empty without a source.
    CStringW GetSourceText() const;
    bool GetPathMarker() const noexcept { return m_pathMarker; }
    void SetPathMarker(bool marker) noexcept { m_pathMarker = marker; }
    bool GetWalkFlag() const noexcept { return m_walkFlag; }
    void SetWalkFlag(bool walk) noexcept { m_walkFlag = walk; }
    bool IsGlobal() const noexcept { return m_global; }
    void SetGlobal(bool global) noexcept { m_global = global; }
    // CHANNELMAPFLAGS of the content block that gave the content; kept for
    // the reader, not written.
    bool GetChannelMapFlag() const noexcept { return m_channelMap; }
    void SetChannelMapFlag(bool channelMap) noexcept { m_channelMap = channelMap; }

protected:
    BaseContentObject() = default;
    // The copy holds a clone of the source, not the same value.
    BaseContentObject(const BaseContentObject& other);

    // One value's part of ApplyToPaths.
    void ApplyToValue(IPathVisitor* visitor, IText* value, bool rewrite) const;
    bool SkipsWalk(bool onlyMarked) const noexcept { return onlyMarked && !m_walkFlag; }

private:
    std::shared_ptr<IText> m_source;
    bool m_pathMarker = true;
    bool m_walkFlag = true;
    bool m_global = false;
    bool m_channelMap = false;
};

// BIMAGE with HOVER_BIMAGE, CLICKED_BIMAGE, QRCODE and the image's own
// placement.
class ContentObjectImage : public BaseContentObject, public IContentObjectImage {
public:
    ContentObjectImage() = default;
    // Clones the values; the layout is the plain copy, which shares its
    // values with the source's layout.
    ContentObjectImage(const ContentObjectImage& other);

    // The BIMAGE value answers when there is one, else the QR-code value;
    // true without either.
    bool IsEmpty() const override;
    // The layout's lines, then BIMAGE, CLICKED_BIMAGE, HOVER_BIMAGE and
    // QRCODE, each when present.
    void Write(std::wostream& out, int level) const override;
    // BIMAGE, then CLICKED_BIMAGE, then HOVER_BIMAGE (never the QR-code text).
    void ApplyToPaths(IPathVisitor* visitor, bool onlyMarked, bool rewrite) override;
    // 0x40 with the path marker, 0x20000 without the walk flag.
    std::uint32_t GetFlagsBits() const override;
    void SetFromFlagsBits(std::uint32_t flags) override;
    // The legacy code of the own layout's position, -1 when it has none.
    std::int32_t GetBackgroundPositionCode() const override;

    const ImageLayout& GetImageLayout() const noexcept { return m_layout; }
    ImageLayout& GetImageLayout() noexcept { return m_layout; }
    std::shared_ptr<IText> GetHoverImage() const { return m_hover; }
    void SetHoverImage(std::shared_ptr<IText> value) { m_hover = std::move(value); }
    std::shared_ptr<IText> GetClickedImage() const { return m_clicked; }
    void SetClickedImage(std::shared_ptr<IText> value) { m_clicked = std::move(value); }
    // The replicators make the QR-code picture from this text.
    std::shared_ptr<IText> GetQrCode() const { return m_qrCode; }
    void SetQrCode(std::shared_ptr<IText> value) { m_qrCode = std::move(value); }

private:
    std::shared_ptr<IText> m_hover;
    std::shared_ptr<IText> m_clicked;
    std::shared_ptr<IText> m_qrCode;
    ImageLayout m_layout;
};

// MCIFILE with its event, time range and play value.
class ContentObjectMedia : public BaseContentObject {
public:
    ContentObjectMedia() = default;
    // Everything but the query text, which the copy finds again when its
    // paths are relocated.
    ContentObjectMedia(const ContentObjectMedia& other);

    // Nothing without a source; else MCIFILE, MCIEVENT for an event kind of
    // 0 to 5, and MCITIME when both times are not zero.
    void Write(std::wostream& out, int level) const override;
    // 0x80 path marker, 0x40000 walk flag clear, 0x80000 query kept in the
    // path, 0x1 play value 1, 0x400000 and 0x800000 the two media flags.
    std::uint32_t GetFlagsBits() const override;
    // The play value is 1 with bit 0x1, else 0.
    void SetFromFlagsBits(std::uint32_t flags) override;

    // Empties the query text; then, unless the query is to stay in the path,
    // keeps the text after the first '?' of a non-empty source as the query.
    void StoreUrlQuery();
    const CStringW& GetQuery() const noexcept { return m_query; }

    // MCIEVENT: 0 none, up to 5.
    std::int32_t GetEventKind() const noexcept { return m_eventKind; }
    void SetEventKind(std::int32_t kind) noexcept { m_eventKind = kind; }
    // 1: a click on the object plays the media (the object counts as active).
    std::int32_t GetPlayValue() const noexcept { return m_playValue; }
    void SetPlayValue(std::int32_t value) noexcept { m_playValue = value; }
    // MCITIME in seconds.
    double GetStartTime() const noexcept { return m_startTime; }
    double GetEndTime() const noexcept { return m_endTime; }
    void SetTimes(double start, double end) noexcept
    {
        m_startTime = start;
        m_endTime = end;
    }
    // The two media flags of the FLAGS bits 0x400000 and 0x800000; their
    // meaning lies with the media players.
    bool GetMediaFlag1() const noexcept { return m_mediaFlag1; }
    void SetMediaFlag1(bool flag) noexcept { m_mediaFlag1 = flag; }
    bool GetMediaFlag2() const noexcept { return m_mediaFlag2; }
    void SetMediaFlag2(bool flag) noexcept { m_mediaFlag2 = flag; }
    // FLAGS bit 0x80000: the source's query is part of the file reference
    // and is not split off.
    bool GetKeepQuery() const noexcept { return m_keepQuery; }
    void SetKeepQuery(bool keep) noexcept { m_keepQuery = keep; }
    // The source as the channel wrote it, kept when relocation replaced it
    // (by a cache file's name); empty while the source is as written. Logs
    // name a medium by both.
    const CStringW& GetChannelReference() const noexcept { return m_channelReference; }
    void SetChannelReference(const CStringW& reference) { m_channelReference = reference; }

private:
    CStringW m_query;
    CStringW m_channelReference;
    std::int32_t m_eventKind = 0;
    std::int32_t m_playValue = 0;
    double m_startTime = 0;
    double m_endTime = 0;
    bool m_mediaFlag1 = false;
    bool m_mediaFlag2 = false;
    bool m_keepQuery = false;
};

// BROWSER_URL with its refresh time; IS_GLOBAL is the base's global flag.
class ContentObjectBrowser : public BaseContentObject {
public:
    ContentObjectBrowser() = default;
    ContentObjectBrowser(const ContentObjectBrowser& other) = default;

    // BROWSER_URL with a source, BROWSER_REFRESH_TIME when above 0,
    // "IS_GLOBAL 1" with the global flag.
    void Write(std::wostream& out, int level) const override;
    // A web page adds nothing to FLAGS.
    std::uint32_t GetFlagsBits() const override { return 0; }
    void SetFromFlagsBits(std::uint32_t) override {}

    // Seconds; 0 for none.
    std::int32_t GetRefreshTime() const noexcept { return m_refreshTime; }
    void SetRefreshTime(std::int32_t seconds) noexcept { m_refreshTime = seconds; }

private:
    std::int32_t m_refreshTime = 0;
};

// BRANCH given as a value (a text or a variable) rather than a slide target.
class ContentObjectBranch : public BaseContentObject {
public:
    ContentObjectBranch() = default;
    ContentObjectBranch(const ContentObjectBranch& other) = default;

    // The branch content that an object instance makes while it runs (from
    // an XML widget's element): never written, no FLAGS bits.
    static std::shared_ptr<ContentObjectBranch> CreateRunTime(std::shared_ptr<IText> source);

    // "BRANCH" with the source, unless there is none or the content was
    // made at run time.
    void Write(std::wostream& out, int level) const override;
    // 0x100 path marker, 0x200 walk flag SET, 0x10 and 0x400 the two branch
    // flags; nothing for a run-time content.
    std::uint32_t GetFlagsBits() const override;
    void SetFromFlagsBits(std::uint32_t flags) override;

    bool IsRunTime() const noexcept { return m_runTime; }
    // The branch flags of the FLAGS bits 0x10 and 0x400; the branch manager
    // reads them.
    bool GetBranchFlag10() const noexcept { return m_branchFlag10; }
    void SetBranchFlag10(bool flag) noexcept { m_branchFlag10 = flag; }
    bool GetBranchFlag400() const noexcept { return m_branchFlag400; }
    void SetBranchFlag400(bool flag) noexcept { m_branchFlag400 = flag; }

private:
    bool m_branchFlag10 = false;
    bool m_branchFlag400 = false;
    bool m_runTime = false;
};

} // namespace QvLib

// The media of a slide object, with the duration that the object instance
// reads from the file when it links its parts.
class MediaPart {
public:
    MediaPart() = default;
    explicit MediaPart(std::shared_ptr<QvLib::ContentObjectMedia> content) : m_content(std::move(content)) {}
    // A new copy of the content; the duration is read again.
    MediaPart(const MediaPart& other);
    MediaPart& operator=(const MediaPart&) = delete;

    std::shared_ptr<QvLib::ContentObjectMedia> GetContent() const { return m_content; }
    void SetContent(std::shared_ptr<QvLib::ContentObjectMedia> content) { m_content = std::move(content); }
    // Whole seconds; 0 until known.
    std::uint32_t GetDuration() const noexcept { return m_duration; }
    void SetDuration(std::uint32_t seconds) noexcept { m_duration = seconds; }

    // The MCIFILE text; empty without content or source.
    CStringW GetFileName() const;

private:
    std::shared_ptr<QvLib::ContentObjectMedia> m_content;
    std::uint32_t m_duration = 0;
};

// The web page of a slide object.
class BrowserPart {
public:
    BrowserPart() = default;
    explicit BrowserPart(std::shared_ptr<QvLib::ContentObjectBrowser> content) : m_content(std::move(content)) {}
    // A new copy of the content.
    BrowserPart(const BrowserPart& other);
    BrowserPart& operator=(const BrowserPart&) = delete;

    std::shared_ptr<QvLib::ContentObjectBrowser> GetContent() const { return m_content; }
    void SetContent(std::shared_ptr<QvLib::ContentObjectBrowser> content) { m_content = std::move(content); }

private:
    std::shared_ptr<QvLib::ContentObjectBrowser> m_content;
};
