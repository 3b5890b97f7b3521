/*
 * Writes a derived slide's channel text and its schedule listing line. The text is the common
 * slide header, a MASTERID line and the trailer with the option bits. The listing line can take
 * the master's schedule text, which it finds by id through the lookup.
 */
#include "Lib/model/DerivedSlide.h"

#include "Lib/model/ModelWriting.h"

namespace QvLib::Protected {
namespace {

constexpr std::int32_t kOptionFlag256 = 256;
constexpr std::int32_t kOptionUseMasterSchedule = 512;
constexpr std::int32_t kOptionFlag1024 = 1024;

} // namespace

CDerivedSlide::CDerivedSlide(const CSlide& master, std::int32_t masterId) : CSlide(master), m_masterId(masterId) {}

void CDerivedSlide::Write(std::wostream& out, std::int32_t slideNumber, bool, StyleWriteCarry* carry)
{
    WriteSlideHeader(out, slideNumber, false);
    out << L" MASTERID " << m_masterId;
    EndLine(out);
    // The three bits are distinct, so the sum equals their OR; for example, use-master-schedule
    // with flag 1024 gives 512 + 1024 = 1536.
    const std::int32_t options = (m_flag256 ? kOptionFlag256 : 0) +
                                 (m_useMasterSchedule ? kOptionUseMasterSchedule : 0) +
                                 (m_flag1024 ? kOptionFlag1024 : 0);
    WriteSlideTrailer(out, options, carry);
}

void CDerivedSlide::WriteScheduleLine(std::wostream& out, ISlideLookup* lookup, const ISchedule* schedule)
{
    // The slide's own schedule is used when the flag is off, when there is no lookup, or when the
    // lookup finds no slide with the master's id.
    ISlide* master = m_useMasterSchedule && lookup ? lookup->FindSlideById(m_masterId) : nullptr;
    const ISlide& source = master ? *master : static_cast<ISlide&>(*this);
    WriteListingLine(out, source.ScheduleToText(kScheduleTextLength, schedule));
}

} // namespace QvLib::Protected
