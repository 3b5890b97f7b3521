/*
 * Builds, in memory, the status slides and the one-slide channels that show why nothing else
 * plays. StatusSlideBuilder lays out one slide from a title, a text and a kind: a header bar with
 * the logo, an icon picked by kind, and two text rows beside it. SetStatusImage and SetStatusText
 * attach a picture part or a text part to a rectangle object and set its style. The named makers
 * only pick the texts and the kind, and MakeInfoChannel maps an info code to one of the channel
 * makers.
 */
#include "Lumivue/StatusSlides.h"

#include "Lib/logic/Values.h"
#include "Lib/model/PlayedSlide.h"
#include "Lib/model/ShapedObject.h"
#include "Utils/PlayerSettingsManager.h"

namespace {

constexpr const char* kWaitTitle = "Please Wait While Downloading Presentation";
constexpr const char* kWaitText = "This may take a few minutes.";
constexpr const char* kNoServerTitle = "No Server Connection";
constexpr const char* kErrorTitle = "Error Downloading Presentation";
constexpr const char* kCheckNetworkText = "Please check your network connection or firewall settings.";
constexpr const char* kNoPresentationTitle = "No Presentation Published";
constexpr const char* kNoPresentationText = "There is currently no content to display.";

// BPOS codes of the two pictures.
constexpr int kFitCentred = 1;
constexpr int kFitTopLeft = 4;

// Left-justified Tahoma: the status texts line up under each other.
constexpr int kJustifyLeft = 1;

// Maps a StatusKind to its picture file name; any other value gives null, and the caller then
// leaves the icon rectangle without a picture.
const wchar_t* IconFile(int kind)
{
    switch (kind) {
    case kStatusNothingPublished: return L"no_presentation.png";
    case kStatusWaiting: return L"wait.png";
    case kStatusError: return L"error.png";
    default: return nullptr;
    }
}

// The picture in the resources folder; empty without a folder.
std::wstring ResourcePath(const std::wstring& folder, const wchar_t* file)
{
    // The folder and the file are joined with no separator added, so a non-empty folder has to end
    // in one already.
    return folder.empty() ? std::wstring() : folder + file;
}

// Must run after SetStatusText, which sets the face to Arial and horizontal justification to 0;
// these two fields are overwritten here and the rest of that style stays.
void SetLeftTahoma(QvCommon::Object& object)
{
    StyleBlock& style = object.GetOwnDesign()->GetStyle();
    style.face = L"Tahoma";
    style.horizontalJustify = kJustifyLeft;
}

} // namespace

// The content gets a source only for a non-empty path, so an empty path still installs an image
// part, with no picture in it.
void SetStatusImage(QvCommon::Object& object, const std::wstring& path, int bpos)
{
    auto content = std::make_shared<QvLib::ContentObjectImage>();
    auto part = std::make_unique<ImagePart>(content);
    if (!path.empty()) content->SetSource(std::make_shared<QvLib::Text>(CStringW(path)));
    content->GetImageLayout().GetPosition().SetFromBpos(bpos);
    part->SetDesignManager(object.GetDesignManager());
    object.SetImagePart(std::move(part));
    // Fill 0 set to FILL_NONE keeps the object from drawing a fill behind the picture.
    object.GetOwnDesign()->EnsureFill(0).SetType(FILL_NONE);
}

std::unique_ptr<QvLib::TextObject> MakeTextObject(std::shared_ptr<QvLib::ContentObjectText> content)
{
    return std::make_unique<QvLib::TextObject>(std::move(content));
}

// The object's own design keeps the style: size, the shadow offset of 1 on both axes, Arial and
// the white text pen.
void SetStatusText(QvCommon::Object& object, int fontSize, const CStringW& text, int verticalJustification)
{
    auto part = MakeTextObject(std::make_shared<QvLib::ContentObjectText>());
    part->SetText(text);
    part->SetDesign(object.GetDesignManager());
    object.SetTextObject(std::move(part));

    QvLib::DesignObject& design = *object.GetOwnDesign();
    StyleBlock& style = design.GetStyle();
    style.size = std::make_shared<QvLib::Number>(fontSize);
    style.horizontalJustify = 0;
    style.verticalJustify = verticalJustification;
    style.shadowX = 1;
    style.shadowY = 1;
    style.face = L"Arial";
    // Background colour and fill are both set, with the fill switched off, so no black box is
    // drawn behind the text.
    object.SetBackgroundColor(0, 0, 0);
    design.EnsureFill(0).SetType(FILL_NONE);
    style.normalPens.text = std::make_shared<QvLib::Color>(255, 255, 255);
}

std::shared_ptr<QvCommon::Slide> StatusSlideBuilder(const QvUtils::PlayerSettingsManager* settings,
                                                    const char* title, const char* text, int kind)
{
    using QvCommon::SHAPE_RECTANGLE;
    auto slide = std::make_shared<QvCommon::Slide>();
    slide->SetForcedInclude(true);
    // With no settings, or no resources folder, every picture path below comes out empty, and the
    // slide then shows no logo and no icon.
    const std::wstring resources = settings ? settings->GetGeneralSettingsManager().GetResourcesFolder() : L"";

    // The grey header bar: the first object added, at the top across the slide.
    slide->AddObjectWithRect(SHAPE_RECTANGLE, 0, 0, 6400, 325)->SetBackgroundColor(40, 40, 40);

    auto logo = slide->AddObjectWithRect(SHAPE_RECTANGLE, 70, 90, 3200, 235);
    SetStatusImage(*logo, ResourcePath(resources, L"logo_small.png"), kFitTopLeft);

    // The icon spans y 4000 to 4500, the height of both text rows, so heading and body sit beside
    // it.
    auto icon = slide->AddObjectWithRect(SHAPE_RECTANGLE, 100, 4000, 500, 4500);
    if (const wchar_t* file = IconFile(kind)) SetStatusImage(*icon, ResourcePath(resources, file), kFitCentred);

    // Heading at y 4000 to 4250 and body at 4250 to 4500: the two texts stack with no gap between
    // them.
    auto heading = slide->AddObjectWithRect(SHAPE_RECTANGLE, 600, 4000, 6300, 4250);
    SetStatusText(*heading, 25, CStringW(title), 0);
    SetLeftTahoma(*heading);

    auto body = slide->AddObjectWithRect(SHAPE_RECTANGLE, 600, 4250, 6300, 4500);
    SetStatusText(*body, 20, CStringW(text), 0);
    SetLeftTahoma(*body);
    // Overrides the white pen SetStatusText gave the body, so the body text shows grey below the
    // white heading.
    body->GetOwnDesign()->GetStyle().normalPens.text = std::make_shared<QvLib::Color>(102, 102, 102);

    slide->GetSlideObject()->SetBackgroundColor(0, 0, 0);
    return slide;
}

std::unique_ptr<ChannelModel> MakeStatusChannel(std::shared_ptr<QvCommon::Slide> slide)
{
    auto channel = std::make_unique<ChannelModel>();
    channel->AddSlide(std::move(slide));
    return channel;
}

std::shared_ptr<QvCommon::Slide> MakeDownloadErrorSlide(const QvUtils::PlayerSettingsManager* settings)
{
    return StatusSlideBuilder(settings, kErrorTitle, kCheckNetworkText, kStatusError);
}

std::shared_ptr<QvCommon::Slide> MakeNoPresentationSlide(const QvUtils::PlayerSettingsManager* settings)
{
    return StatusSlideBuilder(settings, kNoPresentationTitle, kNoPresentationText, kStatusNothingPublished);
}

std::unique_ptr<ChannelModel> MakeWaitChannel(const QvUtils::PlayerSettingsManager* settings)
{
    return MakeStatusChannel(StatusSlideBuilder(settings, kWaitTitle, kWaitText, kStatusWaiting));
}

std::unique_ptr<ChannelModel> MakeNoServerConnectionChannel(const QvUtils::PlayerSettingsManager* settings)
{
    // Uses the same network text and error icon as the download-error slide; only the title
    // differs.
    return MakeStatusChannel(StatusSlideBuilder(settings, kNoServerTitle, kCheckNetworkText, kStatusError));
}

std::unique_ptr<ChannelModel> MakeDownloadErrorChannel(const QvUtils::PlayerSettingsManager* settings)
{
    return MakeStatusChannel(MakeDownloadErrorSlide(settings));
}

// Code 3 (content available) and code 1 both fall to the default and give the download-error
// channel.
std::unique_ptr<ChannelModel> MakeInfoChannel(int infoCode, const QvUtils::PlayerSettingsManager* settings)
{
    switch (infoCode) {
    case kInfoDownloading: return MakeWaitChannel(settings);
    case kInfoNoServerConnection: return MakeNoServerConnectionChannel(settings);
    default: return MakeDownloadErrorChannel(settings);
    }
}
