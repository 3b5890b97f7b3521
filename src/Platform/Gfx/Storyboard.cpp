/*
 * Transitions are easing functions over a duration. Storyboards record each variable's value when
 * scheduled and interpolate from it to the transition's final value. Schedule hands the storyboard
 * to the manager, which turns Busy. Each manager Update moves every scheduled storyboard to the
 * given time and drops the ones whose transitions have all ended; the manager turns Idle when none
 * remain. Operations ask the fault injector before changing anything, so a failing answer leaves
 * the state as it was.
 */
#include "Platform/Gfx/Storyboard.h"

#include <algorithm>

namespace QvGfx {

double AnimationTransition::ValueAt(double initial, double seconds) const
{
    // The duration is tested first, so a zero-duration transition jumps to its final value at time
    // 0 and Progress is never asked to divide by it.
    if (seconds >= m_duration) return m_finalValue;
    if (seconds <= 0) return initial;
    return initial + (m_finalValue - initial) * Progress(seconds / m_duration);
}

AccelerateDecelerateTransition::AccelerateDecelerateTransition(double duration, double finalValue,
                                                               double accelerationRatio, double decelerationRatio)
    : AnimationTransition(duration, finalValue), m_acceleration(accelerationRatio), m_deceleration(decelerationRatio)
{
}

double AccelerateDecelerateTransition::Progress(double fraction) const
{
    // The speed rises linearly to the peak, stays, and falls linearly to 0;
    // the area under it is the way covered.
    const double peak = GetPeakSpeed();
    // With ratios 0.25 and 0.25 the peak is 1.333. The fraction 0.25 gives 0.1667, 0.5 gives 0.5,
    // and the end mirrors the start. A ratio of 0 skips its branch, so it never divides by zero.
    if (fraction < m_acceleration) return peak * fraction * fraction / (2 * m_acceleration);
    const double late = 1 - fraction;
    if (late < m_deceleration) return 1 - peak * late * late / (2 * m_deceleration);
    return peak * (fraction - m_acceleration / 2);
}

HRESULT AnimationVariable::GetValue(double* value) const
{
    const HRESULT hr = m_manager.CheckFault(AnimationStep::GetValue);
    if (FAILED(hr)) return hr;
    *value = std::clamp(m_value, m_lower, std::max(m_lower, m_upper));
    return S_OK;
}

HRESULT AnimationVariable::SetLowerBound(double bound)
{
    const HRESULT hr = m_manager.CheckFault(AnimationStep::SetBound);
    if (SUCCEEDED(hr)) m_lower = bound;
    return hr;
}

HRESULT AnimationVariable::SetUpperBound(double bound)
{
    const HRESULT hr = m_manager.CheckFault(AnimationStep::SetBound);
    if (SUCCEEDED(hr)) m_upper = bound;
    return hr;
}

HRESULT Storyboard::AddTransition(std::shared_ptr<AnimationVariable> variable,
                                  std::shared_ptr<const AnimationTransition> transition)
{
    if (!variable || !transition) return E_POINTER;
    const HRESULT hr = m_manager.CheckFault(AnimationStep::AddTransition);
    if (SUCCEEDED(hr)) m_entries.push_back({std::move(variable), std::move(transition)});
    return hr;
}

HRESULT Storyboard::Schedule(double seconds)
{
    const HRESULT hr = m_manager.CheckFault(AnimationStep::Schedule);
    if (FAILED(hr)) return hr;
    m_start = seconds;
    for (Entry& entry : m_entries)
        entry.from = entry.variable->m_value;
    // shared_from_this needs the storyboard to be owned by a shared_ptr, which CreateStoryboard
    // ensures.
    m_manager.Add(shared_from_this());
    return S_OK;
}

bool Storyboard::Update(double seconds)
{
    bool ended = true;
    for (Entry& entry : m_entries) {
        // Before the start, elapsed is negative, and ValueAt keeps the variable at its start
        // value.
        const double elapsed = seconds - m_start;
        entry.variable->m_value = entry.transition->ValueAt(entry.from, elapsed);
        // The storyboard ends only when every transition's time has passed; a storyboard with no
        // transitions ends on its first update.
        ended = ended && elapsed >= entry.transition->GetDuration();
    }
    return ended;
}

HRESULT AnimationManager::CreateAnimationVariable(double initial, std::shared_ptr<AnimationVariable>* variable)
{
    const HRESULT hr = CheckFault(AnimationStep::CreateVariable);
    if (SUCCEEDED(hr)) variable->reset(new AnimationVariable(*this, initial));
    return hr;
}

HRESULT AnimationManager::CreateStoryboard(std::shared_ptr<Storyboard>* storyboard)
{
    const HRESULT hr = CheckFault(AnimationStep::CreateStoryboard);
    if (SUCCEEDED(hr)) storyboard->reset(new Storyboard(*this));
    return hr;
}

HRESULT AnimationManager::CreateLinearTransition(double duration, double finalValue,
                                                 std::shared_ptr<const AnimationTransition>* transition) const
{
    const HRESULT hr = CheckFault(AnimationStep::CreateTransition);
    if (SUCCEEDED(hr)) *transition = std::make_shared<LinearTransition>(duration, finalValue);
    return hr;
}

HRESULT AnimationManager::CreateAccelerateDecelerateTransition(
    double duration, double finalValue, double accelerationRatio, double decelerationRatio,
    std::shared_ptr<const AnimationTransition>* transition) const
{
    if (accelerationRatio < 0 || decelerationRatio < 0 || accelerationRatio + decelerationRatio > 1)
        return E_INVALIDARG;
    const HRESULT hr = CheckFault(AnimationStep::CreateTransition);
    if (SUCCEEDED(hr))
        *transition = std::make_shared<AccelerateDecelerateTransition>(duration, finalValue, accelerationRatio,
                                                                       decelerationRatio);
    return hr;
}

HRESULT AnimationManager::Update(double seconds)
{
    const HRESULT hr = CheckFault(AnimationStep::Update);
    if (FAILED(hr)) return hr;
    // Storyboards that report an end are removed in the same pass, after ValueAt has already set
    // their variables to the final values.
    std::erase_if(m_scheduled, [seconds](const std::shared_ptr<Storyboard>& storyboard) {
        return storyboard->Update(seconds);
    });
    if (m_scheduled.empty()) SetStatus(AnimationStatus::Idle);
    return S_OK;
}

HRESULT AnimationManager::GetStatus(AnimationStatus* status) const
{
    const HRESULT hr = CheckFault(AnimationStep::GetStatus);
    if (SUCCEEDED(hr)) *status = m_status;
    return hr;
}

HRESULT AnimationManager::AbandonAllStoryboards()
{
    const HRESULT hr = CheckFault(AnimationStep::Abandon);
    if (FAILED(hr)) return hr;
    m_scheduled.clear();
    SetStatus(AnimationStatus::Idle);
    return S_OK;
}

void AnimationManager::Add(std::shared_ptr<Storyboard> storyboard)
{
    m_scheduled.push_back(std::move(storyboard));
    // Busy is set on every add, but SetStatus ignores a repeat, so the handler hears only the
    // change from Idle.
    SetStatus(AnimationStatus::Busy);
}

void AnimationManager::SetStatus(AnimationStatus status)
{
    if (status == m_status) return;
    const AnimationStatus previous = m_status;
    m_status = status;
    // m_status is updated before the handler is called, so a handler that asks for the status sees
    // the new one. The handler's HRESULT is ignored.
    if (m_handler) m_handler->OnManagerStatusChanged(status, previous);
}

HRESULT AnimationTimer::GetTime(double* seconds) const
{
    // The timer has its own injector, separate from any manager's.
    const HRESULT hr = m_injector ? m_injector(AnimationStep::GetTime) : S_OK;
    if (SUCCEEDED(hr)) *seconds = static_cast<double>(QvPlatform::CurrentClock().MonotonicNanoseconds()) / 1e9;
    return hr;
}

} // namespace QvGfx
