/*
 * Copies cloud values into a template slide. Variables go by name and kind into the slide's
 * variable manager, media items into named content objects, and data sources into XML widgets.
 * Each entry is looked up on the slide and skipped when absent. Every address the service names
 * passes through ServiceReference, which returns it unchanged or, with a log line, empty.
 * ColorFromText and CounterFromText parse the text forms of colour and counter variables.
 */
#include "Common/cloud/TemplateValues.h"

#include "Common/cloud/CloudHttp.h"
#include "Lib/logic/CounterVariable.h"
#include "Lib/logic/VariableManager.h"
#include "Lib/logic/Variables.h"
#include "Lib/model/ContentObjects.h"
#include "Lib/model/ImageLayout.h"
#include "Lib/model/NamedContentBlock.h"
#include "Lib/model/Slide.h"
#include "Lib/model/XmlWidget.h"
#include "Lib/reader/PathRelocator.h"
#include "Platform/Net/CurlSession.h"
#include "Platform/Win/CString.h"
#include "Platform/Win/Encoding.h"
#include "Utils/Log.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace Orvex {
namespace {

void Log(const std::wstring& text)
{
    if (g_pLog) g_pLog->Write(text.c_str());
}

std::shared_ptr<QvLib::Text> NewText(const std::wstring& text) { return std::make_shared<QvLib::Text>(CStringW(text)); }

// A percentage the record holds unsigned, as the signed number a focus point
// holds: one beyond the signed range keeps the largest signed value rather
// than turning negative.
std::shared_ptr<QvLib::Number> Percent(std::uint32_t value)
{
    // For example, 0x80000000 becomes 2147483647 instead of wrapping to a negative number.
    constexpr auto largest = static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max());
    return std::make_shared<QvLib::Number>(static_cast<std::int32_t>(std::min(value, largest)));
}

// Whether the slide uses the text variable as a file reference (a picture,
// a clip, a text file).
bool IsFileReference(const QvLib::VariableManager& variables, const QvLib::ITextVariable& variable)
{
    const auto paths = variables.GetPathTextVariables();
    return std::any_of(paths.begin(), paths.end(), [&](const auto& path) {
        // Names compare without regard to case; null entries in the path list are skipped.
        return path && path->GetName().CompareNoCase(variable.GetName()) == 0;
    });
}

void ApplyText(QvLib::VariableManager& variables, const std::wstring& key, const std::wstring& text)
{
    // A key the slide does not declare as a text variable is passed over.
    const auto variable = variables.FindText(CStringW(key));
    if (!variable) return;
    // Only a variable the slide uses as a file path is checked as an address; a refused one is set
    // to empty text, while other text goes in unchanged.
    variable->SetText(CStringW(IsFileReference(variables, *variable) ? ServiceReference(text, L"ApplyTemplateVariables")
                                                                      : text));
}

void ApplyPicture(QvLib::ContentObject& content, const OrvexMediaItem& item)
{
    std::shared_ptr<QvLib::ContentObjectImage> image = content.GetImageContent();
    // A content object without an image part gets a new one, so the picture always lands.
    if (!image) {
        image = std::make_shared<QvLib::ContentObjectImage>();
        content.SetImageContent(image);
    }
    // Without options, an existing image part keeps its layout and only its source changes.
    if (const OrvexMediaOptions* options = item.GetOptions()) {
        ImagePosition& position = image->GetImageLayout().GetPosition();
        // The cloud's codes are the image part's own (fit, crop, stretch,
        // tile; centre, left/top, right/bottom).
        position.SetSizeMode(options->objectFit, true);
        position.SetAlignment(options->horizontalAlignment, true, options->verticalAlignment, true);
        position.SetFocusPoint(std::make_shared<QvLib::FocusPoint>(Percent(options->positionX), Percent(options->positionY)));
    }
    image->SetSource(NewText(ServiceReference(item.file_url, L"ApplyTemplateContentItems")));
}

void ApplyMedia(QvLib::ContentObject& content, const OrvexMediaItem& item)
{
    std::shared_ptr<QvLib::ContentObjectMedia> media = content.GetMediaContent();
    if (!media) {
        // A template without a media part: the clip starts with the slide
        // (event 1), not on a click, and is muted when the options say so.
        media = std::make_shared<QvLib::ContentObjectMedia>();
        // These defaults apply only to a part created here; an existing media part keeps its
        // event, play value and mute flag.
        media->SetEventKind(1);
        media->SetPlayValue(0);
        media->SetMediaFlag2(item.GetOptions() != nullptr && item.GetOptions()->muted);
        content.SetMediaContent(media);
    }
    media->SetSource(NewText(ServiceReference(item.file_url, L"ApplyTemplateContentItems")));
}

} // namespace

std::wstring ServiceReference(const std::wstring& reference, const wchar_t* origin)
{
    // An empty reference returns at once, with no log line.
    if (reference.empty()) return reference;
    const char* refusal = nullptr;
    // The web-address test comes first, so a local path or other scheme is reported as "is no web
    // address" before any host check.
    if (!QvLib::IsRemoteAddress(CStringW(reference)))
        refusal = "is no web address";
    else if (QvPlatform::Net::NamesLinkLocalHost(QvPlatform::WideToUtf8(reference)))
        refusal = "names a link-local host";
    if (!refusal) return reference;
    // Shown as addresses are logged: no user information, control characters escaped.
    if (g_pLog) g_pLog->Printf("%ls: \"%s\" %s and is not used", origin, UrlForLog(reference, L"").c_str(), refusal);
    // Refused: the caller stores an empty reference instead.
    return {};
}

QvLib::Color ColorFromText(const std::wstring& text)
{
    std::uint64_t value = 0;
    bool overflow = false;
    for (const wchar_t c : text) {
        // A "#" is skipped wherever it stands, not only at the front.
        if (c == L'#') continue;
        int digit = -1;
        if (c >= L'0' && c <= L'9')
            digit = c - L'0';
        else if (c >= L'a' && c <= L'f')
            digit = c - L'a' + 10;
        else if (c >= L'A' && c <= L'F')
            digit = c - L'A' + 10;
        // The first non-hex character ends the number; for example, "1a2B3cZZ" reads as 0x1A2B3C.
        if (digit < 0) break;
        value = value * 16 + static_cast<std::uint64_t>(digit);
        if (value > 0xFFFFFFFFu) overflow = true;
        // Once set, overflow keeps the value at 0xFFFFFFFF for the rest of the digits, which also
        // keeps the multiplication from exceeding 64 bits.
        if (overflow) value = 0xFFFFFFFFu;
    }
    // Only the low 24 bits are used: 0x1A2B3C gives (26, 43, 60); 0xFFFFFFFF gives white; any byte
    // above them is dropped.
    return QvLib::Color(static_cast<BYTE>((value >> 16) & 0xFF), static_cast<BYTE>((value >> 8) & 0xFF),
                        static_cast<BYTE>(value & 0xFF));
}

bool CounterFromText(const std::wstring& text, CounterValue& counter)
{
    std::vector<std::wstring> pieces;
    std::size_t start = 0;
    // Stops after three pieces, so "a;b;c;d" uses only a, b and c.
    while (start <= text.size() && pieces.size() < 3) {
        // find returns npos for the last piece, which min turns into the text's end.
        const std::size_t end = std::min(text.find(L';', start), text.size());
        // Empty pieces are skipped, so "5;;mm:ss;up" still yields 5, mm:ss and up.
        if (end > start) pieces.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    if (pieces.size() < 3) return false;
    counter.target = pieces[0];
    counter.format = pieces[1];
    QvPlatform::MakeLowerInPlace(pieces[2]);
    // Any direction but "up" in some case, such as "Down" or "x", counts down.
    counter.countsDown = pieces[2] != L"up";
    return true;
}

void ApplyTemplateVariables(const std::shared_ptr<QvLib::ISlide>& slide,
                            const std::vector<std::unique_ptr<OrvexVariable>>& variables)
{
    if (!slide) return;
    QvLib::VariableManager& manager = slide->GetVariables();
    for (const auto& variable : variables) {
        if (!variable) continue;
        // The key is built once for the colour, number and counter lookups.
        const CStringW key(variable->key);
        switch (variable->type) {
        case kVariableText:
        case kVariableUri:
        case kVariableDateTime:
        case kVariableLocale:
            ApplyText(manager, variable->key, variable->value);
            break;
        case kVariableHtml:
            ApplyText(manager, variable->key, L"<html>" + variable->value + L"</html>");
            break;
        case kVariableColor:
            if (const auto color = manager.FindColor(key))
                color->SetValue(std::make_shared<QvLib::Color>(ColorFromText(variable->value)));
            break;
        case kVariableNumber:
            if (const auto number = manager.FindNumber(key))
                number->SetValue(std::make_shared<QvLib::Number>(variable->number));
            break;
        case kVariableCounter:
            if (const auto counter = manager.FindCounter(key)) {
                CounterValue value;
                // Fewer than three pieces leave the template's counter as it is.
                if (CounterFromText(variable->value, value))
                    counter->Set(CStringW(value.target), CStringW(value.format), value.countsDown ? 1 : 0);
            }
            break;
        // Other types, including none, change nothing.
        default:
            break;
        }
    }
}

void ApplyTemplateContentItems(const std::shared_ptr<QvLib::ISlide>& slide,
                               const std::vector<std::unique_ptr<OrvexMediaItem>>& items)
{
    if (!slide) return;
    for (const auto& item : items) {
        if (!item) continue;
        // Content objects are matched by name without regard to case.
        QvLib::ContentObject* content = slide->FindContentObjectByNameNoCase(CStringW(item->key));
        if (!content) continue;
        // Anything that is not an image is applied as media, whatever its kind.
        if (item->IsImage())
            ApplyPicture(*content, *item);
        else
            ApplyMedia(*content, *item);
    }
}

void SetWidgets(const std::shared_ptr<QvLib::ISlide>& slide,
                const std::vector<std::unique_ptr<OrvexDataSource>>& sources)
{
    if (!slide) return;
    for (const auto& source : sources) {
        if (!source) continue;
        // Widget names must match exactly, unlike content objects.
        QvLib::XmlWidget* widget = slide->FindXmlWidget(CStringW(source->key));
        if (!widget) {
            Log(L"SetWidgets: Widget not found: " + source->key);
            continue;
        }
        Log(L"SetWidgets: Feed: " + source->url + L" ; Root: " + source->item_root_path);
        // A refused feed address leaves the widget with an empty feed.
        widget->SetFeed(NewText(ServiceReference(source->url, L"SetWidgets")));
        widget->SetRootPath(CStringW(source->item_root_path));
        // Only sourceType 1 marks the feed as JSON; every other value clears the flag.
        widget->SetFeedIsJson(source->sourceType == 1);

        // A copy: replacing a field's path changes the entries walked.
        const std::vector<QvLib::XmlWidget::Mapping> mappings = widget->GetMappings();
        for (const QvLib::XmlWidget::Mapping& mapping : mappings) {
            Log(L"SetWidgets: mapping element: " + mapping.fieldName.Str() + L" : " + mapping.path.Str());
            const std::wstring path = source->GetFieldMapping(mapping.fieldName.Str());
            // A field the source maps to nothing keeps the template's path.
            if (!path.empty()) widget->ReplaceMapping(mapping.fieldName, CStringW(path));
        }

        std::vector<CStringW> replicate;
        for (const CStringW& name : widget->GetReplicateNames()) {
            Log(L"SetWidgets: replicate element: " + name.Str());
            const std::wstring path = source->GetFieldMapping(name.Str());
            // Replicate names keep their order; an unmapped name stays as it is.
            replicate.push_back(path.empty() ? name : CStringW(path));
        }
        widget->SetReplicateNames(std::move(replicate));
    }
}

} // namespace Orvex
