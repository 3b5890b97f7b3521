// Building blocks of the channel tests: played slides with a schedule the
// test switches on and off, and a channel filled with them by name.
#pragma once

#include "Lib/logic/Schedule.h"
#include "Lib/model/ChannelModel.h"
#include "Lib/model/PlayedSlide.h"
#include "Platform/Win/Encoding.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace QvChannelTest {

using SlidePtr = std::shared_ptr<QvCommon::Slide>;

// A schedule whose answer the test sets; its clones answer the same.
class SwitchedSchedule final : public QvLib::ISchedule {
public:
    explicit SwitchedSchedule(std::shared_ptr<bool> on) : m_on(std::move(on)) {}
    std::unique_ptr<QvLib::ISchedule> Clone() const override { return std::make_unique<SwitchedSchedule>(m_on); }
    std::wstring ToText(const QvLib::ISchedule*) const override { return {}; }
    bool IsActiveNow() const override { return *m_on; }
    void Write(std::wostream&) const override {}
    void WriteInfo(std::wostream&) const override {}

private:
    std::shared_ptr<bool> m_on;
};

// A channel of played slides, each with a switched schedule (on at first).
class TestChannel {
public:
    ChannelModel model;

    SlidePtr Add(const wchar_t* name, std::int32_t id = 0)
    {
        auto slide = std::make_shared<QvCommon::Slide>();
        slide->SetName(CStringW(name));
        slide->SetId(id);
        auto on = std::make_shared<bool>(true);
        slide->AddSchedule(std::make_unique<SwitchedSchedule>(on));
        m_schedules[slide.get()] = on;
        model.AddSlide(slide);
        return slide;
    }

    // Every name of "ABC" a slide with that one-letter name and the ids 1, 2, 3 ...
    void AddLetters(const wchar_t* letters)
    {
        for (std::int32_t i = 0; letters[i]; ++i)
            Add(std::wstring(1, letters[i]).c_str(), i + 1);
    }

    SlidePtr Get(const wchar_t* name) const
    {
        for (const SlidePtr& slide : model.GetSlides())
            if (slide->GetName() == CStringW(name)) return slide;
        ADD_FAILURE() << "no slide " << QvPlatform::WideToUtf8(name);
        return nullptr;
    }

    void AppendToPlayOrder(std::initializer_list<const wchar_t*> names)
    {
        for (const wchar_t* name : names)
            model.AppendToPlayOrder(CStringW(name));
    }

    void SetScheduled(const wchar_t* name, bool on) { SetScheduled(*Get(name), on); }
    void SetScheduled(const QvCommon::Slide& slide, bool on) { *m_schedules.at(&slide) = on; }

    // Every slide plays (mode "all").
    void Rebuild() { model.RebuildPlayList(0, kPlayListAll, nullptr); }

private:
    std::map<const QvCommon::Slide*, std::shared_ptr<bool>> m_schedules;
};

// The slide's name, or "-" for none.
inline std::string NameOf(const SlidePtr& slide)
{
    return slide ? QvPlatform::WideToUtf8(std::wstring(slide->GetName().GetString())) : "-";
}

inline std::vector<std::string> NamesOf(const std::vector<SlidePtr>& slides)
{
    std::vector<std::string> names;
    for (const SlidePtr& slide : slides)
        names.push_back(NameOf(slide));
    return names;
}

} // namespace QvChannelTest
