// A slide made from another slide, its master: it starts as a full copy of
// the master and records the master's id (MASTERID) with three option flags,
// which show in its channel text and in its schedule listing line.
#pragma once

#include "Lib/model/Slide.h"

namespace QvLib {

class IDerivedSlide : public virtual ISlide {
public:
    virtual std::int32_t GetMasterId() const = 0;
    // OPTIONS bit 512: the schedule listing shows the master's schedule.
    virtual void SetUseMasterSchedule(bool on) = 0;
    // OPTIONS bits 256 and 1024: stored and written, read by nothing else.
    virtual void SetDerivedFlag256(bool on) = 0;
    virtual void SetDerivedFlag1024(bool on) = 0;
};

namespace Protected {

class CDerivedSlide : public IDerivedSlide, public CSlide {
public:
    // The copy of the master's slide part (shared SECONDS, no FUNCTION
    // blocks) with the master's id and all three flags off.
    CDerivedSlide(const CSlide& master, std::int32_t masterId);

    std::int32_t GetMasterId() const override { return m_masterId; }
    void SetUseMasterSchedule(bool on) override { m_useMasterSchedule = on; }
    void SetDerivedFlag256(bool on) override { m_flag256 = on; }
    void SetDerivedFlag1024(bool on) override { m_flag1024 = on; }
    bool IsUseMasterSchedule() const noexcept { return m_useMasterSchedule; }

    // No comment line and no renumbering: the header with the slide number
    // as the id (never as a master), the MASTERID line, then the trailer with
    // the flags' OPTIONS bits. The master flag is not used.
    void Write(std::wostream& out, std::int32_t slideNumber, bool master, StyleWriteCarry* carry) override;
    // The master's schedule text when use-master-schedule is set and the
    // lookup finds the master, else the slide's own.
    void WriteScheduleLine(std::wostream& out, ISlideLookup* lookup, const ISchedule* schedule) override;

private:
    std::int32_t m_masterId;
    bool m_flag256 = false;
    bool m_useMasterSchedule = false;
    bool m_flag1024 = false;
};

} // namespace Protected
} // namespace QvLib
