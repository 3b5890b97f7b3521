// Storyboard animation: variables that transitions move from their value to
// a final value over a duration, storyboards that start a group of
// transitions together at a scheduled time, and a manager that brings every
// scheduled storyboard to a given time and reports when it turns busy or
// idle. Time is in seconds of the timer, which reads the current clock, so
// tests drive animations with a ManualClock.
//
// As with the drawing layer, every operation that can fail returns an
// HRESULT, and a fault injector can make any of them fail.
#pragma once

#include "Platform/Time/Clock.h"
#include "Platform/Win/WinTypes.h"

#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace QvGfx {

enum class AnimationStatus { Idle = 0, Busy = 1 };

// The operations, as the fault injector sees them.
enum class AnimationStep {
    GetTime,
    CreateVariable,
    SetBound,
    GetValue,
    CreateStoryboard,
    CreateTransition,
    AddTransition,
    Schedule,
    Update,
    GetStatus,
    Abandon,
};

// Asked before each operation; a failing HRESULT makes it fail with it.
using AnimationFaultInjector = std::function<HRESULT(AnimationStep step)>;

// Moves a value to a final value over a duration; the fraction of the way
// covered is a function of the fraction of the time passed.
class AnimationTransition {
public:
    virtual ~AnimationTransition() = default;
    double GetDuration() const noexcept { return m_duration; }
    double GetFinalValue() const noexcept { return m_finalValue; }
    // The value seconds after the start, moving from initial.
    double ValueAt(double initial, double seconds) const;

protected:
    AnimationTransition(double duration, double finalValue) : m_duration(duration), m_finalValue(finalValue) {}
    // The fraction of the way covered at the fraction of the time, both 0..1.
    virtual double Progress(double fraction) const = 0;

private:
    double m_duration;
    double m_finalValue;
};

// At constant speed.
class LinearTransition final : public AnimationTransition {
public:
    LinearTransition(double duration, double finalValue) : AnimationTransition(duration, finalValue) {}

protected:
    double Progress(double fraction) const override { return fraction; }
};

// Speeds up at constant acceleration over the accelerating fraction of the
// time, keeps its peak speed, and slows down over the decelerating fraction.
// Ratios are 0..1 and add up to at most 1.
class AccelerateDecelerateTransition final : public AnimationTransition {
public:
    AccelerateDecelerateTransition(double duration, double finalValue, double accelerationRatio,
                                   double decelerationRatio);
    // In ways per duration: the speed that covers the whole way in the time.
    double GetPeakSpeed() const noexcept { return 2 / (2 - m_acceleration - m_deceleration); }

protected:
    double Progress(double fraction) const override;

private:
    double m_acceleration;
    double m_deceleration;
};

class AnimationManager;

// A value between its bounds, moved by the storyboards of its manager.
class AnimationVariable {
public:
    // The value, confined to the bounds.
    HRESULT GetValue(double* value) const;
    HRESULT SetLowerBound(double bound);
    HRESULT SetUpperBound(double bound);

private:
    friend class AnimationManager;
    friend class Storyboard;
    AnimationVariable(const AnimationManager& manager, double value) : m_manager(manager), m_value(value) {}

    const AnimationManager& m_manager;
    double m_value;
    double m_lower = -std::numeric_limits<double>::infinity();
    double m_upper = std::numeric_limits<double>::infinity();
};

// Transitions of variables that start together when the storyboard is
// scheduled; it ends when its longest transition does.
class Storyboard : public std::enable_shared_from_this<Storyboard> {
public:
    HRESULT AddTransition(std::shared_ptr<AnimationVariable> variable,
                          std::shared_ptr<const AnimationTransition> transition);
    // Starts the transitions at the time, each from its variable's value then.
    HRESULT Schedule(double seconds);

private:
    friend class AnimationManager;
    explicit Storyboard(AnimationManager& manager) : m_manager(manager) {}
    // Moves the variables to the time; true when every transition has ended.
    bool Update(double seconds);

    struct Entry {
        std::shared_ptr<AnimationVariable> variable;
        std::shared_ptr<const AnimationTransition> transition;
        double from = 0;
    };
    AnimationManager& m_manager;
    std::vector<Entry> m_entries;
    double m_start = 0;
};

class IAnimationManagerEventHandler {
public:
    // Called whenever the manager's status changes.
    virtual HRESULT OnManagerStatusChanged(AnimationStatus newStatus, AnimationStatus previousStatus) = 0;

protected:
    ~IAnimationManagerEventHandler() = default;
};

// Owns the scheduled storyboards; busy while one of them runs. It must
// outlive the variables and storyboards it made.
class AnimationManager {
public:
    AnimationManager() = default;
    AnimationManager(const AnimationManager&) = delete;
    AnimationManager& operator=(const AnimationManager&) = delete;

    void SetFaultInjector(AnimationFaultInjector injector) { m_injector = std::move(injector); }
    HRESULT CheckFault(AnimationStep step) const { return m_injector ? m_injector(step) : S_OK; }
    // Not owned; null for none.
    void SetManagerEventHandler(IAnimationManagerEventHandler* handler) noexcept { m_handler = handler; }

    // A variable with the value and no bounds.
    HRESULT CreateAnimationVariable(double initial, std::shared_ptr<AnimationVariable>* variable);
    HRESULT CreateStoryboard(std::shared_ptr<Storyboard>* storyboard);
    HRESULT CreateLinearTransition(double duration, double finalValue,
                                   std::shared_ptr<const AnimationTransition>* transition) const;
    HRESULT CreateAccelerateDecelerateTransition(double duration, double finalValue, double accelerationRatio,
                                                 double decelerationRatio,
                                                 std::shared_ptr<const AnimationTransition>* transition) const;
    // Brings the scheduled storyboards to the time; those that end are
    // dropped, their variables at their final values.
    HRESULT Update(double seconds);
    HRESULT GetStatus(AnimationStatus* status) const;
    // Drops every scheduled storyboard, its variables left where they are.
    HRESULT AbandonAllStoryboards();

private:
    friend class Storyboard;
    void Add(std::shared_ptr<Storyboard> storyboard);
    void SetStatus(AnimationStatus status);

    AnimationFaultInjector m_injector;
    IAnimationManagerEventHandler* m_handler = nullptr;
    std::vector<std::shared_ptr<Storyboard>> m_scheduled;
    AnimationStatus m_status = AnimationStatus::Idle;
};

// The animation time: the current clock's monotonic counter in seconds.
class AnimationTimer {
public:
    void SetFaultInjector(AnimationFaultInjector injector) { m_injector = std::move(injector); }
    HRESULT GetTime(double* seconds) const;

private:
    AnimationFaultInjector m_injector;
};

} // namespace QvGfx
