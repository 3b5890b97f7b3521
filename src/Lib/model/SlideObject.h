// One object of a slide as the channel model holds it: its name, its design,
// the parts that give it content (text, image, media, web page, ticker,
// clock, time display, data-widget binding), where a click leads, the post
// and hidden branches, references to what other slides hold, and its timing.
//
// The channel reader makes one for every object of a slide and the slide
// keeps it in its statement tree (node kind 3); the placed and drawn object
// instance derives from it, so every operation here is also one of every
// displayed object. An object owns all of its parts: a copy is deep.
#pragma once

#include "Lib/model/BranchObjects.h"
#include "Lib/model/ContentObjects.h"
#include "Lib/model/DesignManager.h"
#include "Lib/model/ImagePart.h"
#include "Lib/model/References.h"
#include "Lib/model/TextContent.h"
#include "Lib/model/TextNode.h"
#include "Lib/model/TextObject.h"
#include "Lib/model/Ticker.h"
#include "Lib/model/TimeObjects.h"
#include "Lib/model/XmlWidgetObject.h"
#include "Platform/Win/CString.h"
#include "Platform/Win/WinTypes.h"

#include <array>
#include <cstdint>
#include <memory>
#include <ostream>
#include <span>
#include <vector>

namespace QvLib {

class CObj;

// The display state of an object; it selects the hover and clicked variants
// of images, texts, fills and pens.
enum ObjectState : std::int32_t {
    OBJECT_STATE_NORMAL = 0,
    OBJECT_STATE_HOVER = 1,
    OBJECT_STATE_CLICKED = 2,
};

// What the slide, the renderer and the player ask of a slide object. Setters
// that take an owned part destroy the part held before.
class ISlideObject : public IContentObjectImage {
public:
    virtual CStringW GetName() const = 0;
    virtual TickerPart* GetTickerPart() const = 0;
    // The contents of the text object, the media part, the branch and the
    // browser part; empty when the part is absent.
    virtual std::shared_ptr<ContentObjectText> GetTextContent() const = 0;
    virtual std::shared_ptr<ContentObjectMedia> GetMediaContent() const = 0;
    virtual std::shared_ptr<ContentObjectBranch> GetBranchContent() const = 0;
    virtual std::shared_ptr<ContentObjectBrowser> GetBrowserContent() const = 0;
    // The main content: media, else the image part's image, else text; null
    // without any.
    virtual std::shared_ptr<BaseContentObject> GetContent() const = 0;

    // A web page and a media file each exclude every other visual part:
    // storing a browser part destroys the image part, the media part and the
    // text object; storing a media part destroys the image part, the text
    // object and the browser part. An image and a text may coexist.
    virtual void SetBrowserPart(std::unique_ptr<BrowserPart> part) = 0;
    virtual void SetMediaPart(std::unique_ptr<MediaPart> part) = 0;
    virtual void SetImagePart(std::unique_ptr<ImagePart> part) = 0;
    virtual void SetTextObject(std::unique_ptr<TextObject> text) = 0;

    virtual void SetContentObjectReference(std::unique_ptr<ContentObjectReference> reference) = 0;
    virtual void SetXmlWidgetObject(std::shared_ptr<XmlWidgetObject> widget) = 0;
    virtual void SetTimeDisplay(std::unique_ptr<TimeDisplayObject> display) = 0;
    virtual void SetBranchContent(std::shared_ptr<ContentObjectBranch> content) = 0;
    virtual void SetBranch(std::unique_ptr<IBranchObj> branch) = 0;
    virtual void SetClock(std::unique_ptr<CObjClock> clock) = 0;
    virtual void SetTickerPart(std::unique_ptr<TickerPart> ticker) = 0;
    // Seconds.
    virtual void SetDelay(double seconds) = 0;
    virtual void SetErase(double seconds) = 0;
    virtual void SetName(const CStringW& name) = 0;
    virtual void SetChannelMapFlags(std::int32_t flags) = 0;
    // The object stands for the slide itself.
    virtual void SetSlideItself(bool slideItself) = 0;
    virtual bool IsSlideItself() const = 0;
    // The number of the object within its slide; 0 is the slide's own object.
    virtual void SetId(std::int32_t id) = 0;
    virtual std::int32_t GetId() const = 0;
    virtual void SetGlobal(bool global) = 0;
    // Written as an OBJECT_BEGIN .. OBJECT_END block.
    virtual void SetBlockForm(bool blockForm) = 0;
    virtual bool IsBlockForm() const = 0;

    // Never null.
    virtual std::shared_ptr<DesignManager> GetDesignManager() const = 0;
    // The object's own design, made empty on first call.
    virtual DesignObject* GetOwnDesign() = 0;
    // TEXTWRAP of the own design, else of the used design, else 0.
    virtual std::int32_t GetTextWrap() const = 0;
    // SCALETOFIT of the design; std::logic_error("Value of Nullable is not
    // set.") when neither design sets it.
    virtual std::int32_t GetScaleToFit() const = 0;
    virtual std::vector<CStringW> GetFontPaths() const = 0;

    // The normal fill of the own design (made when absent). Each colour is
    // 0x00BBGGRR; kind 0 to 6 selects the fill type 1 to 6 or 10, any other
    // kind no background. The colour count becomes the number of colours.
    virtual void SetBackgroundFill(std::int32_t kind, std::int32_t steps, std::span<const std::uint32_t> colors) = 0;
    // One opaque colour.
    virtual void SetBackgroundColor(BYTE red, BYTE green, BYTE blue) = 0;
    // No background.
    virtual void ClearBackground() = 0;

    // The object's lines of channel text, indented at level (two blanks a
    // step). slideItself is set when the slide writer writes the slide's own
    // object; the carry goes to the design writer of a legacy object.
    virtual void Write(std::wostream& out, bool slideItself, StyleWriteCarry* carry, int level) const = 0;

    // TEXT/EXTTEXT, BRANCH and BIMAGE taken from an object of another slide.
    virtual void SetTextReference(std::unique_ptr<ContentReference> reference) = 0;
    virtual void SetBranchReference(std::unique_ptr<ContentReference> reference) = 0;
    virtual void SetImageReference(std::unique_ptr<ContentReference> reference) = 0;

    // Hands the visitor to the own design's font paths and to the image,
    // media, text and branch contents' paths, in this order.
    virtual void ApplyToParts(IPathVisitor* visitor, bool onlyMarked, bool rewrite) = 0;

    // A deep copy of the same class, in the normal display state, with a
    // design manager of its own.
    virtual std::unique_ptr<CObj> CloneObject() const = 0;

    virtual BranchOptions* GetPostBranch() const = 0;
    virtual void SetPostBranch(std::unique_ptr<BranchOptions> branch) = 0;
    virtual BranchOptions* GetHiddenBranch() const = 0;
    virtual void SetHiddenBranch(std::unique_ptr<BranchOptions> branch) = 0;

    // The laid-out normal text when there is one, else the display text.
    virtual CStringW GetPlainText() const = 0;
    // The text content's emptiness; true without one.
    virtual bool IsTextEmpty() const = 0;
    // False when the image, media or web-page content is present and not
    // empty; text does not count.
    virtual bool IsContentEmpty() const = 0;
    virtual TextObject* GetTextObject() const = 0;
    virtual ImagePart* GetImagePart() const = 0;
};

class CObj : public ISlideObject, public TextNode {
public:
    // No parts, all numbers and flags 0, a new design manager.
    CObj() : CObj(CStringW()) {}
    explicit CObj(const CStringW& name);
    // Deep: every part is copied, the design manager too; the display state
    // starts normal.
    CObj(const CObj& other);
    CObj& operator=(const CObj&) = delete;
    ~CObj() override;

    // ---- ISlideObject ----------------------------------------------------------
    // The BPOS code of the design's image placement.
    std::int32_t GetBackgroundPositionCode() const override;
    CStringW GetName() const override { return m_name; }
    TickerPart* GetTickerPart() const override { return m_ticker.get(); }
    std::shared_ptr<ContentObjectText> GetTextContent() const override;
    std::shared_ptr<ContentObjectMedia> GetMediaContent() const override;
    std::shared_ptr<ContentObjectBranch> GetBranchContent() const override { return m_branchContent; }
    std::shared_ptr<ContentObjectBrowser> GetBrowserContent() const override;
    std::shared_ptr<BaseContentObject> GetContent() const override;

    void SetBrowserPart(std::unique_ptr<BrowserPart> part) override;
    void SetMediaPart(std::unique_ptr<MediaPart> part) override;
    void SetImagePart(std::unique_ptr<ImagePart> part) override { m_imagePart = std::move(part); }
    void SetTextObject(std::unique_ptr<TextObject> text) override { m_textObject = std::move(text); }

    void SetContentObjectReference(std::unique_ptr<ContentObjectReference> reference) override
    {
        m_contentReference = std::move(reference);
    }
    void SetXmlWidgetObject(std::shared_ptr<XmlWidgetObject> widget) override { m_xmlWidget = std::move(widget); }
    void SetTimeDisplay(std::unique_ptr<TimeDisplayObject> display) override { m_timeDisplay = std::move(display); }
    void SetBranchContent(std::shared_ptr<ContentObjectBranch> content) override
    {
        m_branchContent = std::move(content);
    }
    void SetBranch(std::unique_ptr<IBranchObj> branch) override { m_branch = std::move(branch); }
    void SetClock(std::unique_ptr<CObjClock> clock) override { m_clock = std::move(clock); }
    void SetTickerPart(std::unique_ptr<TickerPart> ticker) override { m_ticker = std::move(ticker); }
    void SetDelay(double seconds) override { m_delay = seconds; }
    void SetErase(double seconds) override { m_erase = seconds; }
    void SetName(const CStringW& name) override { m_name = name; }
    void SetChannelMapFlags(std::int32_t flags) override { m_channelMapFlags = flags; }
    void SetSlideItself(bool slideItself) override { m_slideItself = slideItself; }
    bool IsSlideItself() const override { return m_slideItself; }
    void SetId(std::int32_t id) override { m_id = id; }
    std::int32_t GetId() const override { return m_id; }
    void SetGlobal(bool global) override { m_global = global; }
    void SetBlockForm(bool blockForm) override { m_blockForm = blockForm; }
    bool IsBlockForm() const override { return m_blockForm; }

    std::shared_ptr<DesignManager> GetDesignManager() const override { return m_designManager; }
    DesignObject* GetOwnDesign() override;
    std::int32_t GetTextWrap() const override;
    std::int32_t GetScaleToFit() const override;
    std::vector<CStringW> GetFontPaths() const override;

    void SetBackgroundFill(std::int32_t kind, std::int32_t steps, std::span<const std::uint32_t> colors) override;
    void SetBackgroundColor(BYTE red, BYTE green, BYTE blue) override;
    void ClearBackground() override;

    void Write(std::wostream& out, bool slideItself, StyleWriteCarry* carry, int level) const override;

    void SetTextReference(std::unique_ptr<ContentReference> reference) override
    {
        m_textReference = std::move(reference);
    }
    void SetBranchReference(std::unique_ptr<ContentReference> reference) override
    {
        m_branchReference = std::move(reference);
    }
    void SetImageReference(std::unique_ptr<ContentReference> reference) override
    {
        m_imageReference = std::move(reference);
    }

    void ApplyToParts(IPathVisitor* visitor, bool onlyMarked, bool rewrite) override;

    std::unique_ptr<CObj> CloneObject() const override;

    BranchOptions* GetPostBranch() const override { return m_postBranch.get(); }
    void SetPostBranch(std::unique_ptr<BranchOptions> branch) override { m_postBranch = std::move(branch); }
    BranchOptions* GetHiddenBranch() const override { return m_hiddenBranch.get(); }
    void SetHiddenBranch(std::unique_ptr<BranchOptions> branch) override { m_hiddenBranch = std::move(branch); }

    CStringW GetPlainText() const override;
    bool IsTextEmpty() const override;
    bool IsContentEmpty() const override;
    TextObject* GetTextObject() const override { return m_textObject.get(); }
    ImagePart* GetImagePart() const override { return m_imagePart.get(); }

    // ---- the statement tree node -----------------------------------------------------
    // Writes the object with its own slide-itself flag.
    void Write(std::wostream& out, int level, StyleWriteCarry* carry) const override;
    // CloneObject; a derived class overrides that one.
    std::unique_ptr<TextNode> Clone() const final;

    // ---- plain access ----------------------------------------------------------------
    CObjClock* GetClock() const noexcept { return m_clock.get(); }
    TimeDisplayObject* GetTimeDisplay() const noexcept { return m_timeDisplay.get(); }
    const std::shared_ptr<XmlWidgetObject>& GetXmlWidgetObject() const noexcept { return m_xmlWidget; }
    MediaPart* GetMediaPart() const noexcept { return m_mediaPart.get(); }
    BrowserPart* GetBrowserPart() const noexcept { return m_browserPart.get(); }
    IBranchObj* GetBranch() const noexcept { return m_branch.get(); }
    ContentReference* GetTextReference() const noexcept { return m_textReference.get(); }
    ContentReference* GetBranchReference() const noexcept { return m_branchReference.get(); }
    ContentReference* GetImageReference() const noexcept { return m_imageReference.get(); }
    ContentObjectReference* GetContentObjectReference() const noexcept { return m_contentReference.get(); }
    double GetDelay() const noexcept { return m_delay; }
    double GetErase() const noexcept { return m_erase; }
    std::int32_t GetChannelMapFlags() const noexcept { return m_channelMapFlags; }
    bool IsGlobal() const noexcept { return m_global; }
    // UNFORMATCONTENT: 1 makes the image prefer the design's placement and the
    // text drop its markup.
    std::int32_t GetUnformatContent() const noexcept { return m_unformatContent; }
    void SetUnformatContent(std::int32_t value) noexcept { m_unformatContent = value; }
    // Run-time state, changed by the placed object only.
    std::int32_t GetDisplayState() const noexcept { return m_displayState; }
    void SetDisplayState(std::int32_t state) noexcept { m_displayState = state; }

    // The text object's text for the current display state; empty without one.
    CStringW GetDisplayText() const;
    // The media part's content has a source that is not empty.
    bool HasMediaContent() const;
    // Binds the post branch to a feed value: when the branch content's source
    // is the text variable of exactly this name, the post branch (made when
    // absent) gets the target as a new plain text. The target comes from
    // outside data, so only a slide name or id or a web address is taken;
    // anything else is logged and changes nothing.
    void SetPostBranchForVariable(const CStringW& variableName, const CStringW& target);

protected:
    // The shape statement that places the object, at the given level; the
    // plain slide object has none. Written only for an object that is not the
    // slide itself: in block form as the last line of the block, in legacy
    // form where the shape completes the object (see Write).
    virtual void WriteShape(std::wostream& out, int level) const;
    // The integers a legacy shape statement gave after DELAY and ERASE (0
    // when none); written after the shape where the object has no delay or
    // erase time of its own, so that they read back.
    struct LegacyTiming {
        std::int32_t delay = 0;
        std::int32_t erase = 0;
    };
    virtual LegacyTiming GetLegacyTiming() const { return {}; }

private:
    // The normal fill of the own design, made when absent.
    FillSpec& NormalFill();
    // The image part's content; empty without one.
    std::shared_ptr<ContentObjectImage> GetImageContent() const;
    // The image, media, text and branch contents, in this order (an absent
    // one is empty): the contents that carry FLAGS bits and paths.
    std::array<std::shared_ptr<BaseContentObject>, 4> GetPartContents() const;
    // The FLAGS word: the bits of every present content and of the ticker.
    std::uint32_t GetFlagsWord() const;
    // The text file lines of the text content; nothing with a text reference.
    void WriteTextFile(std::wostream& out, int level) const;
    // TEXT/EXTTEXT with the text reference, else the text content's items.
    void WriteTextItems(std::wostream& out, bool slideItself, int level) const;
    void WriteUnformatContent(std::wostream& out, int level) const;

    CStringW m_name;
    std::shared_ptr<ContentObjectBranch> m_branchContent;
    double m_delay = 0;
    double m_erase = 0;
    std::unique_ptr<TickerPart> m_ticker;
    std::unique_ptr<CObjClock> m_clock;
    std::unique_ptr<IBranchObj> m_branch;
    std::int32_t m_channelMapFlags = 0;
    bool m_slideItself = false;
    std::int32_t m_id = 0;
    bool m_global = false;
    bool m_blockForm = false;
    std::unique_ptr<ContentReference> m_textReference;
    std::unique_ptr<ContentReference> m_branchReference;
    std::unique_ptr<ContentReference> m_imageReference;
    std::unique_ptr<TimeDisplayObject> m_timeDisplay;
    std::shared_ptr<XmlWidgetObject> m_xmlWidget;
    std::unique_ptr<ContentObjectReference> m_contentReference;
    std::unique_ptr<BranchOptions> m_postBranch;
    std::unique_ptr<BranchOptions> m_hiddenBranch;
    std::unique_ptr<TextObject> m_textObject;
    std::unique_ptr<ImagePart> m_imagePart;
    std::unique_ptr<MediaPart> m_mediaPart;
    std::unique_ptr<BrowserPart> m_browserPart;
    std::int32_t m_displayState = OBJECT_STATE_NORMAL;
    std::shared_ptr<DesignManager> m_designManager;
    std::int32_t m_unformatContent = 0;
};

} // namespace QvLib
