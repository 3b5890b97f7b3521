// The alert settings of a slide (a blinking frame in an alert colour, the
// alert level, the priority), and the record with which the channel and the
// player name one slide among slides of the same name.
#pragma once

#include "Lib/logic/Values.h"
#include "Lib/model/ColorsAndFills.h"
#include "Platform/Win/CString.h"

#include <cstdint>
#include <memory>
#include <ostream>

namespace QvLib {
class IVariableManager;
}

class SlideAlertInfo {
public:
    // What an absent PRIORITY reads as; the play lists treat 10 as high.
    static constexpr std::int32_t kDefaultPriority = 5;

    SlideAlertInfo() = default;
    // Deep: the copy shares nothing with the source (the colour deep-copied,
    // the level and priority values cloned).
    SlideAlertInfo(const SlideAlertInfo& other);
    SlideAlertInfo& operator=(const SlideAlertInfo&) = delete;

    static SlideAlertInfo DeepCopy(const SlideAlertInfo& other) { return SlideAlertInfo(other); }

    // The alert frame (slide OPTIONS bit 2).
    bool HasAlertFrame() const noexcept { return m_alertFrame; }
    void SetAlertFrame(bool on) noexcept { m_alertFrame = on; }
    // ALERTCOLOR; the previous colour is destroyed.
    const QvLib::ColorWithAlpha* GetAlertColor() const noexcept { return m_alertColor.get(); }
    void SetAlertColor(std::unique_ptr<QvLib::ColorWithAlpha> color) { m_alertColor = std::move(color); }
    // ALERTLEVEL given as a number or as a name; the number counts when both
    // are set. Null removes the value.
    std::shared_ptr<QvLib::INumber> GetAlertLevelNumber() const { return m_levelNumber; }
    void SetAlertLevelNumber(std::shared_ptr<QvLib::INumber> level) { m_levelNumber = std::move(level); }
    std::shared_ptr<QvLib::IText> GetAlertLevelTextValue() const { return m_levelText; }
    void SetAlertLevelText(std::shared_ptr<QvLib::IText> level) { m_levelText = std::move(level); }
    void SetPriority(std::shared_ptr<QvLib::INumber> priority) { m_priority = std::move(priority); }

    // The priority's current value, 5 without one.
    std::int32_t GetPriority() const;
    // The level number in decimal, else the level text, else empty.
    CStringW GetAlertLevelText() const;

    // Hands the values that are variables to the manager's uses: the alert
    // colour's colour, the level number, the level text, the priority.
    void RegisterVariableUses(QvLib::IVariableManager& manager) const;

    // ALERTCOLOR (only with the alert frame), ALERTLEVEL, and PRIORITY when
    // its value is not 5; one line each at the level.
    void Write(std::wostream& out, int level) const;

private:
    bool m_alertFrame = false;
    std::unique_ptr<QvLib::ColorWithAlpha> m_alertColor;
    std::shared_ptr<QvLib::INumber> m_levelNumber;
    std::shared_ptr<QvLib::IText> m_levelText;
    std::shared_ptr<QvLib::INumber> m_priority;
};

// One slide among the slides of the same name: the occurrence counts them in
// channel order.
struct SlidePosition {
    SlidePosition() = default;
    SlidePosition(CStringW name, std::int32_t occurrence) : slideName(std::move(name)), occurrence(occurrence) {}

    CStringW slideName;
    std::int32_t occurrence = 0;
};
