// The slide block of channel text and the slide's line of the schedule
// listing. The lines of the slide's parts are written by the parts.
#include "Lib/model/Slide.h"

#include "Lib/logic/Schedule.h"
#include "Lib/model/Design.h"
#include "Lib/model/ModelWriting.h"
#include "Lib/model/NamedContentBlock.h"
#include "Lib/model/ObjectBase.h"
#include "Lib/model/ShapedObject.h"
#include "Lib/model/XmlWidget.h"

namespace QvLib {
namespace {

// OPTIONS bits the slide itself adds.
constexpr std::int32_t kOptionSkipped = 1;
constexpr std::int32_t kOptionAlertFrame = 2;

} // namespace

// NumberObjects runs before any part is written, so every line written afterwards sees the
// numbering it leaves. The trailer gets no extra OPTIONS bits here.
void CSlide::Write(std::wostream& out, std::int32_t slideNumber, bool master, StyleWriteCarry* carry)
{
    out << (master ? L"%-- Master Slide No " : L"%-- Slide No ") << slideNumber << L" ----------";
    EndLine(out);
    NumberObjects();
    WriteSlideHeader(out, m_id, master);
    WriteSlideTrailer(out, 0, carry);
}

// A slide given by id writes a number line. A subchannel given by name writes the subchannel
// keyword with the quoted text, and any other kind writes the slide keyword with it.
void CSlide::WriteTarget(std::wostream& out, const SlideIdentifier& target, const wchar_t* slideKeyword,
                         const wchar_t* subchannelKeyword) const
{
    if (target.kind == SlideIdentifier::kSlideById)
        WriteNumberLine(out, 1, slideKeyword, target.number);
    else
        WriteQuotedLine(out, 1, target.kind == SlideIdentifier::kSubchannelByName ? subchannelKeyword : slideKeyword,
                        target.text);
}

// The name and the target names are quoted texts: escaped like every other,
// so that the reader gets them back whatever quotes and carets they hold.
void CSlide::WriteSlideHeader(std::wostream& out, std::int32_t id, bool master) const
{
    out << L"SLIDE";
    // An unnamed slide writes a bare SLIDE.
    if (!m_name.IsEmpty()) {
        out << L' ';
        WriteQuoted(out, m_name);
    }
    EndLine(out);
    // RATIO is written only when both parts are nonzero, as in "RATIO 16:9".
    if (m_ratioWidth != 0 && m_ratioHeight != 0) {
        out << L"RATIO " << m_ratioWidth << L':' << m_ratioHeight;
        EndLine(out);
    }
    out << L"BEGIN";
    EndLine(out);
    if (master) WriteKeywordLine(out, 1, L"MASTER ");
    WriteNumberLine(out, 1, L"ID ", id);
    EndLine(out);

    // Remembers whether any option line was written, so that the blank line after the group
    // appears only when the group is not empty.
    bool optionWritten = false;
    const auto option = [&](bool present, auto write) {
        if (!present) return;
        write();
        optionWritten = true;
    };
    option(m_viewSize.width != nullptr, [&] { WriteValueLine(out, 1, L"VIEW_WIDTH ", *m_viewSize.width); });
    option(m_viewSize.height != nullptr, [&] { WriteValueLine(out, 1, L"VIEW_HEIGHT ", *m_viewSize.height); });
    option(m_previousSlide != nullptr,
           [&] { WriteTarget(out, *m_previousSlide, L"PREVIOUS_SLIDE ", L"PREVIOUS_SUBCHANNEL "); });
    option(m_nextSlide != nullptr, [&] { WriteTarget(out, *m_nextSlide, L"NEXT_SLIDE ", L"NEXT_SUBCHANNEL "); });
    option(m_loopSlide, [&] { WriteKeywordLine(out, 1, L"LOOP_SLIDE"); });
    option(m_toastNotification, [&] { WriteKeywordLine(out, 1, L"TOASTNOTIFICATION 1"); });
    option(m_desktopBackgroundImage, [&] { WriteKeywordLine(out, 1, L"DESKTOPBACKGROUNDIMAGE 1"); });
    option(m_lockedScreenImage, [&] { WriteKeywordLine(out, 1, L"LOCKEDSCREENIMAGE 1"); });
    option(m_alerting, [&] { WriteKeywordLine(out, 1, L"ALERTING 1"); });
    if (optionWritten) EndLine(out);

    // The blocks follow in this order: variables, widgets, contents, designs, sound.
    m_variables.WriteVarBlock(out, 1);
    for (const auto& widget : m_xmlWidgets)
        widget->Write(out, 1);
    if (!m_xmlWidgets.empty()) EndLine(out);
    for (const auto& content : m_contentObjects) {
        content->Write(out, 1);
        EndLine(out);
    }
    for (const auto& design : m_designs)
        design->Write(out, nullptr, true, true, 1);
    if (m_sound) m_sound->Write(out);
}

void CSlide::WriteSlideTrailer(std::wostream& out, std::int32_t extraOptions, StyleWriteCarry* carry) const
{
    for (const TextNode::Ptr& node : m_buildTree->GetChildren()) {
        if (!node) continue;
        node->Write(out, 1, carry);
        // Only ENDIF and object nodes get a blank line after them; other statements follow on
        // directly.
        if (node->GetKind() == TextNode::kEndIfNode || node->GetKind() == TextNode::kObjectNode) EndLine(out);
    }
    // Written last among the statements and as the slide itself, it gets the comment marker and no
    // shape line.
    if (m_slideObject) m_slideObject->Write(out, true, carry, 1);

    std::int32_t options = extraOptions;
    // The bits are distinct, so adding them acts as setting them: an alert frame with a skipped
    // slide gives OPTIONS 3.
    if (m_alertInfo.HasAlertFrame()) options += kOptionAlertFrame;
    if (m_skipped) options += kOptionSkipped;
    // An indexed slide writes nothing; only 0 is ever written.
    if (!m_indexed) WriteKeywordLine(out, 1, L"SLIDEINDEXED 0");
    m_alertInfo.Write(out, 1);
    if (options != 0) WriteNumberLine(out, 1, L"OPTIONS ", options);
    WriteValueLineIfSet(out, 1, L"SECONDS ", m_seconds);
    if (m_transition) m_transition->Write(out, 1);
    out << L"END";
    EndLine(out);
}

void CSlide::WriteScheduleLine(std::wostream& out, ISlideLookup*, const ISchedule* schedule)
{
    // The schedule text is cut to kScheduleTextLength minus one characters by ScheduleToText.
    WriteListingLine(out, ScheduleToText(kScheduleTextLength, schedule));
}

void CSlide::WriteListingLine(std::wostream& out, const std::wstring& text) const
{
    out << FormatScheduleListLine(m_id, m_name.GetString()) << text;
    EndLine(out);
}

} // namespace QvLib
