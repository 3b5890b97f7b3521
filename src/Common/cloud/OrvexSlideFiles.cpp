// The files of one cloud slide: its media items, its widgets' data files and
// every file the slide built from its template names, with the QR-code
// pictures it shows. Part of OrvexReplicator.
#include "Common/cloud/OrvexReplicator.h"

#include "Common/update/ChannelFileScan.h"
#include "Common/update/QRCodeManager.h"
#include "Common/update/WidgetFileLists.h"
#include "Lib/model/ContentObjects.h"
#include "Lib/model/Design.h"
#include "Lib/model/DesignManager.h"
#include "Lib/model/ImagePart.h"
#include "Lib/model/NamedContentBlock.h"
#include "Lib/model/PlayedSlide.h"
#include "Lib/model/ShapedObject.h"
#include "Lib/model/TextContent.h"
#include "Lib/model/TextObject.h"
#include "Lib/model/Ticker.h"
#include "Lib/model/TimeObjects.h"
#include "Lib/model/XmlWidget.h"
#include "Platform/Files/NativePath.h"
#include "Platform/Time/Clock.h"
#include "Platform/Win/Encoding.h"
#include "Utils/Log.h"
#include "Utils/OrvexSettings.h"
#include "Utils/PlayerSettingsManager.h"

#include <algorithm>
#include <sys/stat.h>

namespace Orvex {

namespace {

// Counts as present only when the path converts to a native path, stat succeeds and the entry is a
// regular file; a directory or a path that cannot be converted reads as missing, which makes the
// callers download or regenerate the file.
bool CachedFileExists(const std::wstring& path)
{
    const std::optional<std::string> native = QvPlatform::NativePath(path);
    struct stat info {};
    return native && ::stat(native->c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Converts the clock's UTC reading to whole seconds by subtracting the fixed offset first and then
// dividing by 10,000,000; the result is the use time stamped on media and external files.
std::int64_t UnixNow()
{
    return static_cast<std::int64_t>((QvPlatform::CurrentClock().UtcNow() - 116444736000000000ULL) / 10000000ULL);
}

// A null text object reads as an empty string, so callers only need to test for emptiness.
CStringW TextOf(const std::shared_ptr<QvLib::IText>& value) { return value ? value->GetText() : CStringW(); }

} // namespace

// Looks the address up first, so each address keeps one record and one cache name across every
// slide and run; only an unknown address gets a fresh name, and when CreateLocalFileName yields
// nothing, no record is added and the caller skips the file.
CachedItem* OrvexReplicator::ItemRecord(const std::wstring& address, const std::wstring& extension)
{
    if (CachedItem* record = m_map->FindItem(address)) return record;
    auto made = std::make_unique<CachedItem>();
    made->SetOriginalLocation(address);
    const std::wstring name = CreateLocalFileName(extension);
    if (name.empty()) return nullptr;
    made->SetCachedLocation(name);
    m_map->AddItem(std::move(made));
    // The record now belongs to the map, so the pointer handed back is taken from the map after
    // the move.
    return m_map->FindItem(address);
}

void OrvexReplicator::DownloadMedia(const OrvexMediaItem& item)
{
    if (item.file_url.empty()) return;
    // The id is looked up before the address, so a media item whose file_url changed keeps its old
    // record and cache file name instead of getting a second one.
    CachedItem* record = item.id.empty() ? nullptr : m_map->FindItemById(item.id);
    // A record found by its address takes the item's id; one found by id
    // keeps the address it was first recorded with.
    if (!record) record = ItemRecord(item.file_url, ExtensionFromMimeType(item.mime_type));
    if (!record) return;
    record->SetId(item.id);
    // The last argument is true for addresses on the service's own origin and false for external
    // ones.
    DownloadByTimestamp(*record, item.timestamp, "OrvexReplicator::DownloadMedia: Downloading ",
                        !IsExternalUrl(record->GetOriginalLocation()));
    // Marking the record in use keeps its file through the clean-up; unlike widget data, media
    // also gets its use time.
    record->SetInUse(true);
    record->SetLastTimeInSlide(UnixNow());
}

// Widget data has no id, so it is found by address alone; its extension comes from the address
// rather than a MIME type.
void OrvexReplicator::DownloadWidget(const OrvexDataSource& source)
{
    if (source.url.empty()) return;
    CachedItem* record = ItemRecord(source.url, GetExtensionFromUrl(source.url));
    if (!record) return;
    DownloadByTimestamp(*record, source.timestamp, "OrvexReplicator::DownloadWidget: Downloading ",
                        !IsExternalUrl(record->GetOriginalLocation()));
    record->SetInUse(true);
}

void OrvexReplicator::DownloadFile(const std::wstring& address, std::wstring extension)
{
    // Only web addresses are fetched: a plain file name or a path of the
    // template names nothing on the service.
    if (address.empty() || !QvUtils::ParseUrlOrigin(address)) return;
    if (extension.empty()) extension = GetExtensionFromUrl(address);
    CachedItem* record = ItemRecord(address, extension);
    if (!record) return;
    // A file on the service has no time stamp here: it is passed to DownloadItem only when the run
    // is forced or the cached file is missing, so changed content behind the same address is not
    // fetched again.
    if (!IsExternalUrl(address)) {
        if (m_force || !CachedFileExists(record->GetCachedLocation())) m_downloads->DownloadItem(*record, true);
        record->SetInUse(true);
        return;
    }
    // An external address is passed to DownloadExternalItem on every call and, like media, gets
    // its use time.
    m_downloads->DownloadExternalItem(*record, true);
    record->SetInUse(true);
    record->SetLastTimeInSlide(UnixNow());
}

// QR-code pictures are local items keyed by their text, each under a fresh ".svg" name; a picture
// is drawn only when its file is missing, so the same text reuses one file across slides and runs.
void OrvexReplicator::MakeQrCodeFile(const std::wstring& text)
{
    if (text.empty()) return;
    CachedLocation* record = m_map->FindLocalItem(text);
    if (!record) {
        auto made = std::make_unique<CachedLocation>();
        made->SetOriginalLocation(text);
        const std::wstring name = CreateLocalFileName(L".svg");
        if (name.empty()) return;
        made->SetCachedLocation(name);
        m_map->AddLocalItem(std::move(made));
        record = m_map->FindLocalItem(text);
        if (!record) return;
    }
    if (!CachedFileExists(record->GetCachedLocation()))
        QvCommon::QRCodeManager::GenerateQrCodeToSvg(record->GetCachedLocation().c_str(), text.c_str());
    record->SetInUse(true);
}

// Gathers the slide's files in a fixed order: its own object, font, path and QR variables,
// designs, widgets, content objects, then every object; an address reached from several places
// maps to the same record through ItemRecord.
void OrvexReplicator::CollectSlideFiles(QvCommon::Slide& slide)
{
    if (const auto own = slide.GetSlideObject()) CollectObjectFiles(*own);
    QvLib::VariableManager& variables = slide.GetVariables();
    for (const auto& font : variables.GetFontVariables())
        if (font) DownloadFile(font->GetFontPath().Str(), {});
    for (const auto& path : variables.GetPathTextVariables())
        if (path) DownloadFile(path->GetText().Str(), {});
    for (const auto& qr : variables.GetQrCodeTextVariables())
        if (qr) MakeQrCodeFile(qr->GetText().Str());
    for (const auto& design : slide.GetDesigns())
        if (design) CollectDesignFiles(*design);
    CollectWidgetFiles(slide);
    for (const auto& content : slide.GetContentObjects()) {
        if (!content) continue;
        if (const auto text = content->GetTextContent()) CollectTextFile(*text);
        if (const auto image = content->GetImageContent()) CollectImageFiles(*image);
        if (const auto media = content->GetMediaContent()) CollectMediaFile(*media);
    }
    for (const auto& object : slide.GetAllObjects())
        if (object) CollectObjectFiles(*object);
}

// Each widget's feed is fetched first because its cached copy is then read for the file names it
// lists; a feed without a cache name is skipped.
void OrvexReplicator::CollectWidgetFiles(QvCommon::Slide& slide)
{
    for (const auto& widget : slide.GetXmlWidgets()) {
        const CStringW feed = widget ? TextOf(widget->GetFeed()) : CStringW();
        if (feed.IsEmpty()) continue;
        DownloadFile(feed.Str(), {});
        const CStringW cached = m_map->GetCachedLocation(feed);
        if (cached.IsEmpty()) continue;
        const CStringW& root = widget->GetRootPath();
        auto filesOf = [&](const std::vector<QvCommon::XmlSearchElement>& places) {
            return widget->IsFeedJson() ? QvCommon::GetFilesFromJsonData(cached, places, widget->GetMaxElements())
                                        : QvCommon::GetFilesFromRssFeed(cached, places, widget->GetMaxElements());
        };
        std::vector<QvCommon::XmlSearchElement> places;
        // Duplicate names under the same root are searched once, e.g. replicate names {a, a, b}
        // give two search places.
        for (const CStringW& name : widget->GetReplicateNames()) {
            const bool known = std::any_of(places.begin(), places.end(), [&](const QvCommon::XmlSearchElement& place) {
                return place.nodeName == name && place.rootElement == root;
            });
            if (!known) places.push_back({root, name, false});
        }
        for (const CStringW& file : filesOf(places))
            DownloadFile(file.Str(), {});
        // The fields the slide actually uses are turned into paths in the feed, and each value
        // found there becomes a QR-code picture.
        std::vector<QvCommon::XmlSearchElement> qrPlaces;
        for (const CStringW& element : slide.GetUsedWidgetElements(widget->GetName()))
            qrPlaces.push_back({root, widget->GetPathForField(element), false});
        if (qrPlaces.empty()) continue;
        for (const CStringW& value : filesOf(qrPlaces))
            MakeQrCodeFile(value.Str());
    }
}

// Each facet of the object is checked on its own, so one object can contribute media, text
// sources, images, fonts, a ticker source and time documents.
void OrvexReplicator::CollectObjectFiles(const QvCommon::ObjectBase& object)
{
    if (const auto media = object.GetMediaContent()) CollectMediaFile(*media);
    if (const QvLib::TextObject* text = object.GetTextObject())
        if (const auto content = text->GetContent()) CollectTextFile(*content);
    if (const ImagePart* image = object.GetImagePart())
        if (const auto content = image->GetImageContent()) CollectImageFiles(*content);
    if (const auto design = object.GetDesignManager())
        for (const CStringW& font : design->GetFontPaths())
            DownloadFile(font.Str(), {});
    if (const QvLib::TickerPart* ticker = object.GetTickerPart(); ticker && !ticker->GetSource().IsEmpty())
        DownloadFile(ticker->GetSource().Str(), {});
    // The clock and the time display share TimeBaseObject, so both are handled by one loop; each
    // fetches its location document only when it has one.
    for (const QvLib::TimeBaseObject* time : {static_cast<const QvLib::TimeBaseObject*>(object.GetClock()),
                                              static_cast<const QvLib::TimeBaseObject*>(object.GetTimeDisplay())})
        if (time && time->HasLocationDocument()) DownloadFile(time->GetClockLocation()->GetText().Str(), {});
}

void OrvexReplicator::CollectImageFiles(const QvLib::ContentObjectImage& image)
{
    // The normal, hover and clicked images are fetched alike; an empty source is skipped.
    for (const auto& value : {image.GetSource(), image.GetHoverImage(), image.GetClickedImage()})
        if (value && !value->GetText().IsEmpty()) DownloadFile(value->GetText().Str(), {});
    if (const auto qr = image.GetQrCode()) MakeQrCodeFile(qr->GetText().Str());
}

void OrvexReplicator::CollectMediaFile(const QvLib::ContentObjectMedia& media)
{
    if (!media.IsEmpty()) DownloadFile(media.GetSourceText().Str(), {});
}

void OrvexReplicator::CollectTextFile(const QvLib::ContentObjectText& text)
{
    if (!text.GetSourceText().IsEmpty()) DownloadFile(text.GetSourceText().Str(), {});
}

void OrvexReplicator::CollectDesignFiles(QvLib::DesignObject& design)
{
    for (const CStringW& font : QvCommon::DesignFontPaths(design))
        DownloadFile(font.Str(), {});
}

} // namespace Orvex
