/*
 * Shows fields of a data widget in a slide object. RefreshValues pulls the widget's field values
 * at the object's offset, one change per call, and UpdateText puts the text value into the
 * object's document as rich or plain text. Branch targets and rich-text links pass the feed-target
 * check before anything can follow them.
 */
#include "Lib/model/XmlWidgetObject.h"

#include "Lib/model/FeedTarget.h"
#include "Lib/model/ModelWriting.h"
#include "Lib/model/XmlWidget.h"
#include "Utils/TextUtils.h"

namespace QvLib {

namespace {

constexpr const char* kOrigin = "XmlWidgetObject";

// Links of rich text from feed data lead where a feed may lead, or nowhere.
void DropForeignLinks(TextDocument& document)
{
    // A link whose target the filter returns as empty loses its link mark; any other link keeps
    // the filter's text of its target.
    for (const auto& paragraph : document.GetParagraphs()) {
        for (const auto& run : paragraph->GetRuns()) {
            if (!run->hasLink) continue;
            run->linkTarget = CStringW(FilterFeedTarget(run->linkTarget.Str(), kOrigin));
            if (run->linkTarget.IsEmpty()) run->hasLink = 0;
        }
    }
}

} // namespace

XmlWidgetObject::XmlWidgetObject() : TextObject(nullptr) {}

XmlWidgetObject::XmlWidgetObject(const XmlWidgetObject& other)
    : TextObject(other), m_widgetName(other.m_widgetName), m_textElement(other.m_textElement),
      m_imageElement(other.m_imageElement), m_branchElement(other.m_branchElement),
      m_timeElement(other.m_timeElement), m_offset(other.m_offset), m_textMode(other.m_textMode),
      m_qrCodeElement(other.m_qrCodeElement)
{
}

void XmlWidgetObject::UpdateText()
{
    // In rich mode the document is built anew on every update, so links are filtered again each
    // time.
    if (m_textMode == kRichText) {
        auto document = MakeRichDocument(0, {m_textValue});
        DropForeignLinks(*document);
        ApplyDesignFontCase(*document);
        SetDocument(0, std::move(document));
        return;
    }
    // Plain mode keeps the existing document and its formatting, creating one only the first time,
    // and replaces just the text of its last run.
    if (!GetDocument(0, false)) SetDocument(0, MakePlainDocument(0));
    TextDocument& document = *GetDocument(0, false);
    document.SetLastRunText(m_textValue);
    ApplyDesignFontCase(document);
}

bool XmlWidgetObject::IsEmpty() const
{
    // In rich mode a value made only of markup, such as "<b></b>", counts as empty.
    if (m_textMode == kRichText) return QvUtils::StripMarkupTags(m_textValue.Str()).empty();
    return m_textValue.IsEmpty();
}

bool XmlWidgetObject::RefreshValues()
{
    if (!m_widget) return false;
    struct Source {
        const CStringW& field;
        CStringW& value;
    };
    // Checked in this order, so a changed text field is taken first and the others wait for later
    // calls; the QR-code field stores into the image value.
    const Source sources[] = {{m_textElement, m_textValue},
                              {m_imageElement, m_imageValue},
                              {m_branchElement, m_branchValue},
                              {m_timeElement, m_timeValue},
                              {m_qrCodeElement, m_imageValue}};
    for (const Source& source : sources) {
        if (source.field.IsEmpty()) continue;
        CStringW current = m_widget->GetFieldValue(source.field, m_offset);
        // In plain mode (1) entities are decoded and tags then removed before the comparison, so
        // "a &amp; <b>b</b>" is stored as "a & b".
        if (&source.value == &m_textValue && m_textMode == 1)
            current = CStringW(QvUtils::StripMarkupTags(QvUtils::DecodeEntities(current.Str())));
        if (current == source.value) continue;
        source.value = current;
        // Said once, when the value arrives; GetBranchValue withholds it.
        if (&source.value == &m_branchValue) FilterFeedTarget(current.Str(), kOrigin);
        return true;
    }
    return false;
}

CStringW XmlWidgetObject::GetBranchValue() const
{
    return IsFeedTargetAllowed(m_branchValue.Str()) ? m_branchValue : CStringW();
}

void XmlWidgetObject::Write(std::wostream& out, int level) const
{
    WriteQuotedLine(out, level, L"USE_WIDGET ", m_widgetName);
    WriteNumberLine(out, level, L"XML_OFFSET ", m_offset);
    if (!m_textElement.IsEmpty()) {
        QvUtils::WriteIndent(out, level);
        out << L"XML_ELEMENT_EXTTEXT ";
        // Mode 1 is written without its number; mode 2 gives XML_ELEMENT_EXTTEXT 2 and then the
        // quoted field name.
        if (m_textMode != 1) out << m_textMode << L' ';
        WriteQuoted(out, m_textElement);
        EndLine(out);
    }
    const std::pair<const wchar_t*, const CStringW*> fields[] = {{L"XML_ELEMENT_BIMAGE ", &m_imageElement},
                                                                 {L"XML_ELEMENT_BRANCH ", &m_branchElement},
                                                                 {L"XML_ELEMENT_TIME_INPUT ", &m_timeElement},
                                                                 {L"XML_ELEMENT_QRCODE ", &m_qrCodeElement}};
    for (const auto& [keyword, name] : fields)
        if (!name->IsEmpty()) WriteQuotedLine(out, level, keyword, *name);
}

} // namespace QvLib
