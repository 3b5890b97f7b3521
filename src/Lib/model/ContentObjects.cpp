/*
 * Gives the content objects of slide parts their copying, their channel-file lines, their walk
 * over file paths and their packing into flag bits. The copy constructors clone every owned text
 * value through CloneOrNull, so a copy never edits the source's texts. ApplyToPaths hands each
 * path text to a visitor, without its query, and may write back a replacement. GetFlagsBits and
 * SetFromFlagsBits map the path marker, the walk flag and type-specific switches to bits and back,
 * each type with its own bit values. The media and browser parts copy their content object into a
 * new one of their own.
 */
#include "Lib/model/ContentObjects.h"

#include "Lib/model/ModelWriting.h"
#include "Platform/Win/Format.h"

namespace QvLib {

namespace {

// Null stays null; otherwise the result is the value's own Clone.
template <class T> std::shared_ptr<T> CloneOrNull(const std::shared_ptr<T>& value)
{
    return value ? value->Clone() : nullptr;
}

} // namespace

// ---- BaseContentObject -------------------------------------------------------

BaseContentObject::BaseContentObject(const BaseContentObject& other)
    : m_source(CloneOrNull(other.m_source)), m_pathMarker(other.m_pathMarker), m_walkFlag(other.m_walkFlag),
      m_global(other.m_global), m_channelMap(other.m_channelMap)
{
}

// The object counts as empty when there is no source at all, as well as when the source's text is
// empty.
bool BaseContentObject::IsEmpty() const { return !m_source || m_source->IsEmpty(); }

CStringW BaseContentObject::GetSourceText() const { return m_source ? m_source->GetText() : CStringW(); }

void BaseContentObject::ApplyToPaths(IPathVisitor* visitor, bool onlyMarked, bool rewrite)
{
    if (SkipsWalk(onlyMarked)) return;
    ApplyToValue(visitor, m_source.get(), rewrite);
}

void BaseContentObject::ApplyToValue(IPathVisitor* visitor, IText* value, bool rewrite) const
{
    // Nothing happens without a visitor, without a value, or when the value is empty.
    if (!visitor || !value || value->IsEmpty()) return;
    const CStringW text = value->GetText();
    // A text whose first character is '[' is neither reported nor rewritten; a '[' later in the
    // text does not stop the walk.
    if (text.Find(L'[') == 0) return;

    CStringW path = text;
    CStringW query;
    const int mark = text.Find(L'?');
    // The split is at the first '?', and the query keeps the mark: "pics/a.png?v=2" gives the path
    // "pics/a.png" and the query "?v=2". Without a '?' the whole text is the path and the query is
    // empty.
    if (mark >= 0) {
        path = text.Left(mark);
        query = text.Mid(mark);
    }

    visitor->OnPath(path, m_pathMarker);
    CStringW replacement;
    // The query is appended again to the replacement: replacing "pics/a.png" with "cache/a.png"
    // stores "cache/a.png?v=2". Without rewrite the value is left unchanged, even when the visitor
    // would supply a replacement.
    if (rewrite && visitor->RewritePath(path, replacement)) value->SetText(replacement + query);
}

// ---- ContentObjectImage --------------------------------------------------------

ContentObjectImage::ContentObjectImage(const ContentObjectImage& other)
    : BaseContentObject(other), IContentObjectImage(other), m_hover(CloneOrNull(other.m_hover)),
      m_clicked(CloneOrNull(other.m_clicked)), m_qrCode(CloneOrNull(other.m_qrCode))
{
    m_layout.Assign(other.m_layout);
}

bool ContentObjectImage::IsEmpty() const
{
    // When a source is present it alone decides, even when a QR code is set; the QR code counts
    // only when there is no source.
    if (GetSource()) return GetSource()->IsEmpty();
    if (m_qrCode) return m_qrCode->IsEmpty();
    return true;
}

void ContentObjectImage::Write(std::wostream& out, int level) const
{
    // The layout comes first, then the image lines in the order normal, clicked, hover and QR
    // code.
    m_layout.Write(out, level);
    WriteEntityEncodedLineIfSet(out, level, L"BIMAGE ", GetSource());
    WriteEntityEncodedLineIfSet(out, level, L"CLICKED_BIMAGE ", m_clicked);
    WriteEntityEncodedLineIfSet(out, level, L"HOVER_BIMAGE ", m_hover);
    WriteEntityEncodedLineIfSet(out, level, L"QRCODE ", m_qrCode);
}

void ContentObjectImage::ApplyToPaths(IPathVisitor* visitor, bool onlyMarked, bool rewrite)
{
    if (SkipsWalk(onlyMarked)) return;
    // The normal, clicked and hover images go through ApplyToValue, so empty and '['-prefixed
    // texts among them are passed over.
    ApplyToValue(visitor, GetSource().get(), rewrite);
    ApplyToValue(visitor, m_clicked.get(), rewrite);
    ApplyToValue(visitor, m_hover.get(), rewrite);
}

std::uint32_t ContentObjectImage::GetFlagsBits() const
{
    std::uint32_t bits = 0;
    if (GetPathMarker()) bits |= 0x40;
    // The walk flag is stored inverted: the bit is set when the flag is off. A marked object with
    // the flag off gives 0x40 | 0x20000 = 0x20040.
    if (!GetWalkFlag()) bits |= 0x20000;
    return bits;
}

void ContentObjectImage::SetFromFlagsBits(std::uint32_t flags)
{
    // The reverse of GetFlagsBits; all other bits are ignored. For example, 0x20040 sets the
    // marker and turns the walk flag off.
    SetPathMarker((flags & 0x40) != 0);
    SetWalkFlag((flags & 0x20000) == 0);
}

std::int32_t ContentObjectImage::GetBackgroundPositionCode() const { return m_layout.GetPosition().GetBposCode(); }

// ---- ContentObjectMedia ----------------------------------------------------------

ContentObjectMedia::ContentObjectMedia(const ContentObjectMedia& other)
    : BaseContentObject(other), m_channelReference(other.m_channelReference), m_eventKind(other.m_eventKind),
      m_playValue(other.m_playValue),
      m_startTime(other.m_startTime), m_endTime(other.m_endTime), m_mediaFlag1(other.m_mediaFlag1),
      m_mediaFlag2(other.m_mediaFlag2), m_keepQuery(other.m_keepQuery)
{
}

void ContentObjectMedia::Write(std::wostream& out, int level) const
{
    // Without a source, no line at all is written, not even the event or time line.
    if (!GetSource()) return;
    WriteEntityEncodedLine(out, level, L"MCIFILE ", *GetSource());
    // Event kinds outside 0 to 5 write no MCIEVENT line.
    if (m_eventKind >= 0 && m_eventKind <= 5) {
        QvUtils::WriteIndent(out, level);
        out << L"MCIEVENT " << m_eventKind;
        EndLine(out);
    }
    // Both times must be nonzero; for example, 1.5 and 3 write "MCITIME 1.500000 3.000000".
    if (m_startTime != 0 && m_endTime != 0) {
        QvUtils::WriteIndent(out, level);
        out << L"MCITIME " << QvPlatform::fmt::Wide(L"%.6f %.6f", m_startTime, m_endTime);
        EndLine(out);
    }
}

std::uint32_t ContentObjectMedia::GetFlagsBits() const
{
    std::uint32_t bits = 0;
    if (GetPathMarker()) bits |= 0x80;
    if (!GetWalkFlag()) bits |= 0x40000;
    if (m_keepQuery) bits |= 0x80000;
    // Only a play value of exactly 1 sets bit 0x1; any other value sets nothing and comes back
    // from SetFromFlagsBits as 0.
    if (m_playValue == 1) bits |= 0x1;
    if (m_mediaFlag1) bits |= 0x400000;
    if (m_mediaFlag2) bits |= 0x800000;
    return bits;
}

void ContentObjectMedia::SetFromFlagsBits(std::uint32_t flags)
{
    SetPathMarker((flags & 0x80) != 0);
    SetWalkFlag((flags & 0x40000) == 0);
    m_keepQuery = (flags & 0x80000) != 0;
    m_playValue = (flags & 0x1) != 0 ? 1 : 0;
    m_mediaFlag1 = (flags & 0x400000) != 0;
    m_mediaFlag2 = (flags & 0x800000) != 0;
}

void ContentObjectMedia::StoreUrlQuery()
{
    // The query is cleared first, so an object that keeps its query, or an empty object, ends with
    // no stored query.
    m_query.Empty();
    if (m_keepQuery || IsEmpty()) return;
    const CStringW text = GetSource()->GetText();
    const int mark = text.Find(L'?');
    // Unlike ApplyToValue, the stored query leaves out the '?': "clip.mp4?t=5" stores "t=5".
    if (mark >= 0) m_query = text.Mid(mark + 1);
}

// ---- ContentObjectBrowser ----------------------------------------------------------

void ContentObjectBrowser::Write(std::wostream& out, int level) const
{
    WriteEntityEncodedLineIfSet(out, level, L"BROWSER_URL ", GetSource());
    // The refresh line is written only for positive times, and IS_GLOBAL only for global objects.
    if (m_refreshTime > 0) {
        QvUtils::WriteIndent(out, level);
        out << L"BROWSER_REFRESH_TIME " << m_refreshTime;
        EndLine(out);
    }
    if (IsGlobal()) {
        QvUtils::WriteIndent(out, level);
        out << L"IS_GLOBAL 1";
        EndLine(out);
    }
}

// ---- ContentObjectBranch -----------------------------------------------------------

std::shared_ptr<ContentObjectBranch> ContentObjectBranch::CreateRunTime(std::shared_ptr<IText> source)
{
    auto content = std::make_shared<ContentObjectBranch>();
    content->SetSource(std::move(source));
    // A run-time branch writes no BRANCH line and reports no flag bits.
    content->m_runTime = true;
    return content;
}

void ContentObjectBranch::Write(std::wostream& out, int level) const
{
    if (!m_runTime) WriteEntityEncodedLineIfSet(out, level, L"BRANCH ", GetSource());
}

std::uint32_t ContentObjectBranch::GetFlagsBits() const
{
    if (m_runTime) return 0;
    std::uint32_t bits = 0;
    if (GetPathMarker()) bits |= 0x100;
    // Unlike the image and media objects, the walk flag is not inverted here: a marked branch that
    // walks gives 0x100 | 0x200 = 0x300.
    if (GetWalkFlag()) bits |= 0x200;
    if (m_branchFlag10) bits |= 0x10;
    if (m_branchFlag400) bits |= 0x400;
    return bits;
}

void ContentObjectBranch::SetFromFlagsBits(std::uint32_t flags)
{
    // For example, 0x300 sets both the marker and the walk flag, and clears both branch switches.
    SetPathMarker((flags & 0x100) != 0);
    SetWalkFlag((flags & 0x200) != 0);
    m_branchFlag10 = (flags & 0x10) != 0;
    m_branchFlag400 = (flags & 0x400) != 0;
}

} // namespace QvLib

// ---- parts ----------------------------------------------------------------------

MediaPart::MediaPart(const MediaPart& other)
    : m_content(other.m_content ? std::make_shared<QvLib::ContentObjectMedia>(*other.m_content) : nullptr)
{
}

CStringW MediaPart::GetFileName() const
{
    // An empty name is returned both when there is no content and when its source is missing or
    // empty.
    if (!m_content || m_content->IsEmpty()) return CStringW();
    return m_content->GetSourceText();
}

// As with MediaPart, a null content stays null; otherwise the copy gets a new content object
// copied from the other's.
BrowserPart::BrowserPart(const BrowserPart& other)
    : m_content(other.m_content ? std::make_shared<QvLib::ContentObjectBrowser>(*other.m_content) : nullptr)
{
}
