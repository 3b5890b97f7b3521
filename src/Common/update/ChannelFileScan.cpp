/*
 * Reads a downloaded channel file into the slide model and records each file its slides reference
 * in the channel map manager's new map, with a kind and flags. InterpretRemainingChannelFile
 * parses the file and runs each slide's functions. It then either collects a sub-channel's
 * location into the SubchannelSet or hands the slide to ChannelScan, which walks objects, designs,
 * widgets and content objects and sends every reference through AddFile and GetFileRemotePath.
 * References get forward slashes, StandAlone decides whether each stands alone or is relative to
 * its channel, and Store rejects local locations named by a remote channel. AddFilesFromWidgets
 * runs later, once a feed is cached, using the search places ScanWidget stored on the feed's
 * record.
 */
#include "Common/update/ChannelFileScan.h"

#include "Common/update/WidgetFileLists.h"
#include "Lib/logic/FunctionProcessor.h"
#include "Lib/model/ChannelModel.h"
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
#include "Lib/reader/Parser.h"
#include "Platform/Win/Encoding.h"
#include "Utils/Log.h"
#include "Utils/PathUtils.h"
#include "Utils/TextUtils.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>
#include <strings.h>
#include <vector>

using QvUtils::LOGFLAG_REPLICATOR;

namespace QvCommon {

namespace {

// Model texts are wide; every location and map key here is UTF-8, so each reference passes through
// this before resolution.
std::string Narrow(const CStringW& text) { return QvPlatform::WideToUtf8(text.GetString()); }

// A null reference reads as empty text, and every '\' becomes '/', so "media\pic.png" is resolved
// as "media/pic.png" and a "\\server\..." share later starts with "//".
std::string WithSlashes(const char* reference)
{
    std::string text(reference ? reference : "");
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && strncasecmp(text.data(), prefix.data(), prefix.size()) == 0;
}

bool IsShare(std::string_view path) { return path.starts_with("//"); }
bool HasDrive(std::string_view path)
{
    // A letter followed by ':' counts as a drive, so "C:/x.png" has one and "1:/x.png" does not.
    return path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':';
}

// Where the channel was fetched from a server, only server locations.
bool IsRemote(std::string_view location)
{
    return StartsWithNoCase(location, "http://") || StartsWithNoCase(location, "https://") ||
           StartsWithNoCase(location, "ftp://");
}
bool MayName(const char* parent, std::string_view location) { return !IsRemote(parent ? parent : "") || IsRemote(location); }

// The location a reference names by itself: nullopt when it is relative to
// its channel, an empty text when it names nothing on this system. A share
// stands alone only where the rule asks for it (else only its file name is
// taken, relative to the channel).
std::optional<std::string> StandAlone(const std::string& reference, bool shareStandsAlone)
{
    // A reference IsUrlA accepts is returned whole, query included.
    if (QvUtils::IsUrlA(reference.c_str())) return reference;
    const bool at = reference.starts_with('@');
    const std::string rest = at ? reference.substr(1) : reference;
    // A share after '@' always yields empty text; without '@' it yields empty only when
    // shareStandsAlone, otherwise nullopt, so the caller resolves it against the channel.
    if (IsShare(rest)) return at || shareStandsAlone ? std::optional<std::string>(std::string()) : std::nullopt;
    // After '@', "C:/x.png" gives empty text and "srv/a.png" gives "srv/a.png" without the '@'.
    if (at) return HasDrive(rest) ? std::string() : rest;
    if (rest.starts_with('/')) return rest;
    return std::nullopt;
}

// Empty text from StandAlone fails here, which is how a drive or share reference ends up with no
// location. Lengths of kMaxUrlLength or more also fail, and out stays untouched on any failure.
bool Store(CStringA& out, const std::string& location, const char* parent)
{
    if (location.empty() || location.size() >= QvUtils::kMaxUrlLength || !MayName(parent, location)) return false;
    out = location.c_str();
    return true;
}

} // namespace

bool GetFileRemotePath(CStringA& location, const char* reference, const char* parent)
{
    const std::string written = WithSlashes(reference);
    std::string found;
    // File rules pass false, so a share without '@' is joined with the parent by
    // JoinFolderAndFileName instead of becoming empty.
    if (const auto alone = StandAlone(written, false)) {
        found = *alone;
    } else {
        std::vector<char> joined(QvUtils::kMaxUrlLength);
        if (!QvUtils::JoinFolderAndFileName(joined.data(), joined.size(), written.c_str(), parent ? parent : ""))
            return false;
        found = joined.data();
    }
    std::vector<char> extension(QvUtils::kMaxUrlLength);
    // "intro.mp4?autoplay=1" in a folder is the file intro.mp4: no file name
    // holds a '?' where channels are written.
    if (!IsRemote(found) || (QvUtils::GetUrlFileExtension(extension.data(), extension.size(), found.c_str()) &&
                             strcasecmp(extension.data(), ".swf") == 0))
        found = found.substr(0, found.find('?'));
    // The remote check in Store sees the trimmed location, so cutting a query never changes
    // whether it counts as remote.
    return Store(location, found, parent);
}

bool GetSubchannelRemotePath(CStringA& location, const char* reference, const char* parent)
{
    const std::string written = WithSlashes(reference);
    std::string found;
    // Sub-channel rules pass true, so every share reference, with or without '@', yields empty
    // text and fails in Store.
    if (const auto alone = StandAlone(written, true)) {
        found = *alone;
    } else {
        std::vector<char> folder(QvUtils::kMaxUrlLength);
        if (!QvUtils::GetFolderOfPathA(folder.data(), folder.size(), parent ? parent : "") ||
            !QvUtils::AppendPathSeparatorA(folder.data(), folder.size()))
            return false;
        std::vector<char> name(QvUtils::kMaxUrlLength);
        const bool fileNameOnly =
            HasDrive(written) && QvUtils::GetFileNameA(name.data(), name.size(), written.c_str());
        found = std::string(folder.data()) + (fileNameOnly ? name.data() : written.c_str());
    }
    if (!Store(location, found, parent)) return false;
    // Logged only after a location is stored, showing the stored result beside the input.
    if (g_pLog)
        g_pLog->Printf(LOGFLAG_REPLICATOR, "GetSubchannelRemotePath(out='%hs', in='%hs', pszParentChannelPath='%hs')",
                       location.GetString(), reference ? reference : "", parent ? parent : "");
    return true;
}

void AddFile(ChannelMapManager::FileMap& map, bool distribute, bool monitor, bool exclude, bool addChannelParameters,
             const char* name, std::uint32_t fileType, const char* parent)
{
    if (!name || !*name) return;
    if (exclude || (fileType == kBranchFileKind && !distribute)) return;
    CStringA key;
    if (!GetFileRemotePath(key, name, parent)) return;
    CFileInfo record;
    record.distribute = distribute;
    record.monitor = monitor;
    record.addChannelParameters = addChannelParameters;
    record.fileType = fileType;
    // insert_or_assign replaces the whole record, so when two references reach one location, the
    // later one's flags win and fields set by earlier code are reset.
    map.insert_or_assign(key, std::move(record));
}

std::vector<CStringW> DesignFontPaths(QvLib::DesignObject& design)
{
    // The visitor records each path passed to OnPath, in call order, and declines every rewrite by
    // returning false.
    struct Collector final : QvLib::IPathVisitor {
        std::vector<CStringW> paths;
        void OnPath(const CStringW& path, bool) override { paths.push_back(path); }
        bool RewritePath(const CStringW&, CStringW&) override { return false; }
    } collector;
    design.VisitFontPaths(&collector, false, false);
    return collector.paths;
}

bool IsBranchTargetFile(const char* target)
{
    if (!QvUtils::HasNonSpaceTextA(target)) return false;
    const std::string_view text(target);
    // Prefixes decide the "Slide ID" and "Channel ID" cases; actions must match whole. So "slide
    // id 4" and "PLAY" are not files, but "Playlist.chnl" is.
    if (StartsWithNoCase(text, "Slide ID") || StartsWithNoCase(text, "Channel ID")) return false;
    static constexpr std::string_view kActions[] = {"Next Slide", "Previous Slide", "First Slide", "Last Slide",
                                                    "Play",       "Pause",          "Close"};
    return std::none_of(std::begin(kActions), std::end(kActions), [&](std::string_view action) {
        return text.size() == action.size() && StartsWithNoCase(text, action);
    });
}

namespace {

// One channel file's scan: the records go to the new map under locations
// relative to the channel.
class ChannelScan {
public:
    // Binds m_map by dereferencing GetNewMap, so EnsureNewMap must have run before construction,
    // as InterpretRemainingChannelFile does; every Add of this scan goes into that one map.
    ChannelScan(ChannelMapManager& maps, const char* channel) : m_maps(maps), m_map(*maps.GetNewMap()), m_channel(channel)
    {
    }

    void Add(const CStringW& name, std::uint32_t kind, bool distribute, bool monitor, bool addChannelParameters,
             bool exclude = false)
    {
        // m_channel as the parent makes each location relative to the channel file being scanned.
        AddFile(m_map, distribute, monitor, exclude, addChannelParameters, Narrow(name).c_str(), kind, m_channel);
    }
    // A content part's source with the part's own flags: distribute is its
    // path marker, monitor its walk flag, the channel parameters its
    // channel-map flag.
    void AddSource(const QvLib::BaseContentObject& part, const CStringW& source, std::uint32_t kind,
                   bool exclude = false)
    {
        Add(source, kind, part.GetPathMarker(), part.GetWalkFlag(), part.GetChannelMapFlag(), exclude);
    }

    void AddParts(const QvLib::ContentObjectText* text, const QvLib::ContentObjectImage* image,
                  const QvLib::ContentObjectMedia* media)
    {
        if (media && media->GetSource())
            AddSource(*media, media->GetSourceText(), kMediaFileKind, media->GetMediaFlag1());
        if (text && !text->GetSourceText().IsEmpty()) AddSource(*text, text->GetSourceText(), kTextFileKind);
        if (image) {
            for (const auto& value : {image->GetSource(), image->GetHoverImage(), image->GetClickedImage()})
                if (value && !value->GetText().IsEmpty()) AddSource(*image, value->GetText(), kPictureFileKind);
            if (const auto qr = image->GetQrCode(); qr && !qr->GetText().IsEmpty())
                m_maps.AddLocalFile(Narrow(qr->GetText()).c_str());
        }
    }

    void ScanObject(const ObjectBase& object)
    {
        // The object's channel-map flag becomes addChannelParameters for its branch target, fonts,
        // ticker and time documents; tickers and time documents are recorded as monitored but not
        // distributed.
        const bool objectFlag = object.GetChannelMapFlag();
        const ImagePart* imagePart = object.GetImagePart();
        const QvLib::TextObject* textObject = object.GetTextObject();
        AddParts(textObject ? textObject->GetContent().get() : nullptr,
                 imagePart ? imagePart->GetImageContent().get() : nullptr, object.GetMediaContent().get());
        if (const auto branch = object.GetBranchContent(); branch && !branch->IsEmpty()) {
            const CStringW target = branch->GetSourceText();
            if (IsBranchTargetFile(Narrow(target).c_str()))
                Add(target, kBranchFileKind, branch->GetPathMarker(), branch->GetWalkFlag(), objectFlag);
        }
        if (const auto design = object.GetDesignManager())
            for (const CStringW& font : design->GetFontPaths()) Add(font, kFontFileKind, true, true, objectFlag);
        if (const QvLib::TickerPart* ticker = object.GetTickerPart(); ticker && !ticker->GetSource().IsEmpty())
            Add(ticker->GetSource(), kTextFileKind, false, true, objectFlag);
        // Clock and time display are cast to their common base so both fit in one initializer
        // list; either may be null.
        for (const QvLib::TimeBaseObject* time :
             {static_cast<const QvLib::TimeBaseObject*>(object.GetClock()),
              static_cast<const QvLib::TimeBaseObject*>(object.GetTimeDisplay())})
            if (time && time->HasLocationDocument())
                Add(time->GetClockLocation()->GetText(), kLocationDocumentKind, false, true, objectFlag);
    }

    void ScanWidget(const Slide& slide, const QvLib::XmlWidget& widget)
    {
        const CStringW feed = widget.GetFeed() ? widget.GetFeed()->GetText() : CStringW();
        if (feed.IsEmpty()) return;
        // The feed record is stored first so that m_map[key] below finds it. The same
        // GetFileRemotePath call failing here means Add stored nothing, and the early return
        // avoids creating an empty record.
        Add(feed, widget.IsFeedJson() ? kJsonFeedKind : kXmlFeedKind, false, true, false);
        CStringA key;
        if (!GetFileRemotePath(key, Narrow(feed).c_str(), m_channel)) return;
        CFileInfo& record = m_map[key];
        record.maxElements = widget.GetMaxElements();
        const CStringW& root = widget.GetRootPath();
        auto addPlace = [&](const CStringW& node, bool qrCode) {
            // Places match on root and node only, so a field path equal to a replicate name keeps
            // its first entry, which is not marked as a QR code.
            const bool known = std::any_of(
                record.xmlSearchElements.begin(), record.xmlSearchElements.end(),
                [&](const XmlSearchElement& place) { return place.nodeName == node && place.rootElement == root; });
            if (!known) record.xmlSearchElements.push_back({root, node, qrCode});
        };
        for (const CStringW& name : widget.GetReplicateNames()) addPlace(name, false);
        for (const CStringW& element : slide.GetUsedWidgetElements(widget.GetName())) {
            const CStringW path = widget.GetPathForField(element);
            if (!path.IsEmpty()) addPlace(path, true);
        }
    }

    void ScanSlide(Slide& slide)
    {
        if (const auto own = slide.GetSlideObject()) ScanObject(*own);
        for (const auto& font : slide.GetVariables().GetFontVariables())
            if (font && !font->GetFontPath().IsEmpty()) Add(font->GetFontPath(), kFontFileKind, true, true, false);
        for (const auto& design : slide.GetDesigns()) {
            if (!design) continue;
            // Design fonts take the slide's own object flag, or false when the slide has no
            // object.
            const bool objectFlag = slide.GetSlideObject() && slide.GetSlideObject()->GetChannelMapFlag();
            for (const CStringW& font : DesignFontPaths(*design)) Add(font, kFontFileKind, true, true, objectFlag);
        }
        for (const auto& widget : slide.GetXmlWidgets())
            if (widget) ScanWidget(slide, *widget);
        for (const auto& content : slide.GetContentObjects())
            if (content)
                AddParts(content->GetTextContent().get(), content->GetImageContent().get(),
                         content->GetMediaContent().get());
        // Objects are scanned after content objects; because AddFile replaces records, a later
        // reference to the same location decides its flags.
        for (const auto& object : slide.GetAllObjects())
            if (object) ScanObject(*object);
    }

private:
    ChannelMapManager& m_maps;
    ChannelMapManager::FileMap& m_map;
    const char* m_channel;
};

} // namespace

bool InterpretRemainingChannelFile(ChannelMapManager& maps, SubchannelSet& subchannels, const char* channelLocation,
                                   const char* localFile)
{
    const char* channel = channelLocation ? channelLocation : "";
    if (g_pLog) g_pLog->Printf(LOGFLAG_REPLICATOR, "InterpretRemainingChannelFile(pszChannelPath='%hs')", channel);
    maps.EnsureNewMap();
    ChannelModel model;
    QvLib::SlideList slides;
    // Any non-zero parser result counts as "not a channel"; the local file path is converted to
    // wide text for the parser.
    if (QvLib::CParser().ParseChannelFile(&model, slides, CStringW(QvPlatform::Utf8ToWide(localFile ? localFile : "").c_str())) != 0) {
        if (g_pLog)
            g_pLog->Printf("CReplicator::InterpretRemainingChannelFile: '%hs' is not a valid channel file (it misses "
                           "the magic string 'CHNL 1002')",
                           channel);
        return false;
    }
    ChannelScan scan(maps, channel);
    QvLib::FunctionProcessor processor;
    processor.SetChannel(&model);
    for (const auto& slide : slides) {
        if (!slide) continue;
        // Functions run with the processor bound to this channel's model before the slide is
        // scanned, so the scan sees the slide after they ran.
        slide->RunFunctions(*slide, &processor);
        if (slide->GetKind() != kSubchannelSlide) {
            scan.ScanSlide(*slide);
            continue;
        }
        CStringA location;
        if (!GetSubchannelRemotePath(location, Narrow(slide->GetSubchannelName()).c_str(), channel)) continue;
        const auto own = slide->GetSlideObject();
        // try_emplace keeps an existing entry, so a sub-channel already known keeps its processed
        // state and flag; a sub-channel with no location is skipped without logging.
        subchannels.try_emplace(location, SubchannelEntry{false, own && own->GetChannelMapFlag()});
    }
    return true;
}

void AddFilesFromWidgets(ChannelMapManager& maps, const char* originalLocation, const CFileInfo& record)
{
    try {
        maps.EnsureNewMap();
        ChannelMapManager::FileMap& map = *maps.GetNewMap();
        const std::wstring cached = QvPlatform::Utf8ToWide(record.cachedLocation.GetString());
        // Splits the stored places by isQrCode; a kind with no places returns no texts without
        // reading the cached file.
        auto textsAt = [&](bool qrCode) {
            std::vector<XmlSearchElement> places;
            std::copy_if(record.xmlSearchElements.begin(), record.xmlSearchElements.end(), std::back_inserter(places),
                         [&](const XmlSearchElement& place) { return place.isQrCode == qrCode; });
            if (places.empty()) return std::vector<CStringW>();
            // The JSON feed kind uses the JSON reader; every other kind is read as an RSS feed.
            return record.fileType == kJsonFeedKind ? GetFilesFromJsonData(cached.c_str(), places, record.maxElements)
                                                    : GetFilesFromRssFeed(cached.c_str(), places, record.maxElements);
        };
        for (const CStringW& text : textsAt(false)) {
            CStringA key;
            // Texts are resolved against the feed's original location, so a remote feed cannot add
            // local files.
            if (text.IsEmpty() || !GetFileRemotePath(key, Narrow(text).c_str(), originalLocation)) continue;
            CFileInfo file;
            file.fileType = kPictureFileKind;
            // The feed's original location becomes the only parent of each file it names.
            file.parentFiles = {CStringA(originalLocation ? originalLocation : "")};
            map.insert_or_assign(key, std::move(file));
        }
        for (const CStringW& text : textsAt(true))
            if (!text.IsEmpty()) maps.AddLocalFile(Narrow(text).c_str());
    } catch (...) {
        // Any exception ends the pass quietly after logging, and records inserted before it stay
        // in the maps.
        if (g_pLog) g_pLog->Printf("Exception in AddFilesFromWidgets");
    }
}

} // namespace QvCommon
