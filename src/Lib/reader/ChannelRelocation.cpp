/*
 * Rewrites the file references held by slides and objects through a path relocator, one PathWalk
 * per public call. A slide walk goes through its sub-channel name, its own object, its variables,
 * its designs' font paths, its XML widgets, its named contents and then every object. Object walks
 * reach images, media, text files, design fonts, ticker feeds and clock locations. Each reference
 * held as an IText ends in RelocateTextValue. Rewritten values, media, widgets and objects are
 * recorded by address in the walk's visited set, so one reached through several owners is
 * rewritten only once per walk.
 */
#include "Lib/reader/ChannelRelocation.h"

#include "Lib/model/NamedContentBlock.h"
#include "Lib/model/PlayedSlide.h"
#include "Lib/model/SlideObject.h"
#include "Lib/model/XmlWidget.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

namespace QvLib {

namespace {

// One walk over slides and objects: remembers the values it rewrote, so that
// a value reached through several owners is rewritten once.
class PathWalk {
public:
    // The relocator may be null: RelocateText then hands every text back unchanged, so a walk
    // without one changes no reference.
    explicit PathWalk(IPathRelocator* relocator) : m_relocator(relocator) {}

    void Slide(QvCommon::Slide& slide);
    void Object(CObj& object);

private:
    // The set's insert reports true only for an address it did not hold yet, so a second owner of
    // the same object gets false.
    bool FirstVisit(const void* value) { return m_visited.insert(value).second; }
    void Value(const std::shared_ptr<IText>& value);
    void FontPaths(const DesignObject* design);
    void Media(const std::shared_ptr<ContentObjectMedia>& media);
    void Image(const std::shared_ptr<ContentObjectImage>& image);
    void Text(const std::shared_ptr<ContentObjectText>& text);
    void Location(const TimeBaseObject* time);
    void Widget(XmlWidget& widget, const QvCommon::Slide& slide);

    IPathRelocator* m_relocator;
    // Addresses of IText values, media, widgets and objects share one set, since only identity
    // matters here.
    std::unordered_set<const void*> m_visited;
};

void PathWalk::Value(const std::shared_ptr<IText>& value)
{
    // The address is recorded even when RelocateTextValue leaves the text as it is, so the value
    // is not tried again in this walk.
    if (value && FirstVisit(value.get())) RelocateTextValue(m_relocator, value);
}

void PathWalk::FontPaths(const DesignObject* design)
{
    if (!design) return;
    for (const auto& path : design->GetStyle().fontPaths)
        Value(path);
}

void PathWalk::Media(const std::shared_ptr<ContentObjectMedia>& media)
{
    // The media itself is tracked too, so StoreUrlQuery and SetChannelReference run once, even
    // when several owners share it.
    if (!media || !FirstVisit(media.get())) return;
    // The query is taken from the reference as written, before relocation
    // may turn it into a cache name.
    media->StoreUrlQuery();
    const CStringW written = media->GetSourceText();
    Value(media->GetSource());
    // The reference as written is kept only when relocation changed the text, for example a
    // relative name that became a cache path.
    if (media->GetSourceText() != written) media->SetChannelReference(written);
}

void PathWalk::Image(const std::shared_ptr<ContentObjectImage>& image)
{
    if (!image) return;
    Value(image->GetSource());
    Value(image->GetHoverImage());
    Value(image->GetClickedImage());
}

void PathWalk::Text(const std::shared_ptr<ContentObjectText>& text)
{
    if (text) Value(text->GetSource());
}

void PathWalk::Location(const TimeBaseObject* time)
{
    if (!time) return;
    // "UserLocation" names the machine's own zone, not a document.
    const std::shared_ptr<IText> location = time->GetClockLocation();
    // A missing location, or one naming the user's own zone, is left alone.
    if (location && !IsUserTimeWord(location->GetText())) Value(location);
}

void PathWalk::Widget(XmlWidget& widget, const QvCommon::Slide& slide)
{
    // Each widget is handled once per walk, even when it is reached through several slides.
    if (!FirstVisit(&widget)) return;
    // The files the data names lie relative to the feed as the channel
    // wrote it, so its relocator is made before the feed is rewritten.
    const std::shared_ptr<IText>& feed = widget.GetFeed();
    // Without a relocator or with an empty feed there is no data relocator, and null is passed on
    // to the widget.
    std::shared_ptr<IPathRelocator> dataRelocator =
        m_relocator && feed && !feed->IsEmpty() ? m_relocator->ForDocument(feed->GetText()) : nullptr;
    Value(feed);

    // Only the fields that objects show as images name files; the other
    // fields are texts, links and times, whatever they hold.
    std::vector<CStringW> fileFields;
    // Every object of the slide is scanned for ones showing this widget by name; each non-empty
    // image element of such an object is listed as a field that names files.
    for (const auto& object : slide.GetAllObjects()) {
        const auto& shown = object ? object->GetXmlWidgetObject() : nullptr;
        if (shown && shown->GetWidgetName() == widget.GetName() && !shown->GetImageElement().IsEmpty())
            fileFields.push_back(shown->GetImageElement());
    }
    widget.SetFileReferences(std::move(dataRelocator), std::move(fileFields));
    // Refresh comes after SetFileReferences, so the widget reloads with the relocator and the file
    // fields in place.
    widget.Refresh();
}

void PathWalk::Slide(QvCommon::Slide& slide)
{
    if (slide.GetKind() == QvCommon::kSubchannelSlide && !slide.GetSubchannelName().IsEmpty() && m_relocator) {
        const CStringW relocated = m_relocator->RelocatePathVariant(slide.GetSubchannelName());
        // An empty answer keeps the sub-channel name as written.
        if (!relocated.IsEmpty()) slide.SetSubchannelName(relocated);
    }

    if (const auto own = slide.GetSlideObject()) Object(*own);

    VariableManager& variables = slide.GetVariables();
    for (const auto& font : variables.GetFontVariables()) {
        // Font paths of variables are plain strings, not IText values, so they are relocated
        // directly and are not tracked in the visited set.
        if (font && !font->GetFontPath().IsEmpty()) font->SetFontPath(RelocateText(m_relocator, font->GetFontPath()));
    }
    for (const auto& path : variables.GetPathTextVariables())
        Value(path);

    for (const auto& design : slide.GetDesigns())
        FontPaths(design.get());

    for (const auto& widget : slide.GetXmlWidgets()) {
        if (widget) Widget(*widget, slide);
    }

    for (const auto& content : slide.GetContentObjects()) {
        if (!content) continue;
        Text(content->GetTextContent());
        Media(content->GetMediaContent());
        Image(content->GetImageContent());
    }

    // Objects already walked, such as the slide's own object, are skipped by Object's visited
    // check.
    for (const auto& object : slide.GetAllObjects()) {
        if (object) Object(*object);
    }
}

void PathWalk::Object(CObj& object)
{
    // Objects are tracked by address, so an object that is reached again does not walk its parts a
    // second time.
    if (!FirstVisit(&object)) return;
    if (const ImagePart* image = object.GetImagePart()) Image(image->GetImageContent());
    Media(object.GetMediaContent());
    Text(object.GetTextContent());
    if (const auto& designs = object.GetDesignManager()) FontPaths(designs->GetOwnDesign());
    if (const TickerPart* ticker = object.GetTickerPart(); ticker && ticker->GetTicker())
        Value(ticker->GetTicker()->GetSource());
    Location(object.GetClock());
    Location(object.GetTimeDisplay());
}

} // namespace

void RelocateChannelPaths(IPathRelocator* relocator, const ChannelModel::SlideList& slides)
{
    PathWalk walk(relocator);
    // One walk spans the whole list, so a value shared between slides is rewritten only once.
    for (const auto& slide : slides) {
        if (slide) walk.Slide(*slide);
    }
}

// Each call makes a fresh walk, so two calls on data they share would rewrite it twice.
void RelocateSlidePaths(IPathRelocator* relocator, QvCommon::Slide& slide) { PathWalk(relocator).Slide(slide); }

void RelocateObjectPaths(IPathRelocator* relocator, CObj& object) { PathWalk(relocator).Object(object); }

CStringW RelocateText(IPathRelocator* relocator, const CStringW& text)
{
    if (!relocator || text.IsEmpty()) return text;
    CStringW relocated = relocator->RelocatePath(text);
    // An empty answer from the relocator means nothing is known about the path, and the input text
    // is kept.
    return relocated.IsEmpty() ? text : relocated;
}

void RelocateTextValue(IPathRelocator* relocator, const std::shared_ptr<IText>& value)
{
    // A null or empty value is left untouched, and SetText is not called.
    if (!value || value->IsEmpty()) return;
    value->SetText(RelocateText(relocator, value->GetText()));
}

} // namespace QvLib
