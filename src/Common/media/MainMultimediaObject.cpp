/*
 * Hands every player operation to a DirectShow engine and a WMP engine. Both are made lazily by
 * MakeSureOfEngines on Play. ForEach sets the order, DirectShow before WMP. Both combines the
 * yes/no answers of whichever engines exist.
 */
#include "Common/media/MainMultimediaObject.h"

#include "Common/media/PlayMultiMediaDirectShow.h"
#include "Common/media/WmpManager.h"

#include <exception>

namespace QvCommon {

MainMultimediaObject::MainMultimediaObject(HINSTANCE instance) : m_instance(instance) {}

MainMultimediaObject::~MainMultimediaObject()
{
    // WMP is released first, then DirectShow.
    m_wmp.reset();
    m_directShow.reset();
}

bool MainMultimediaObject::MakeSureOfEngines()
{
    if (!m_wmp) {
        // A failed construction leaves the pointer null; the next Play tries again.
        try {
            m_wmp = std::make_unique<CWmpManager>();
        } catch (const std::exception&) {
        }
    }
    if (!m_directShow) {
        try {
            m_directShow = Create_CPlayMultiMediaDirectShow(m_instance);
        } catch (const std::exception&) {
        }
    }
    // A WMP engine alone is not enough: without DirectShow, Play does nothing.
    return m_directShow != nullptr;
}

// DirectShow first, then WMP, each when present.
template <class Operation> void MainMultimediaObject::ForEach(Operation operation)
{
    if (m_directShow) operation(static_cast<QvCommonProjectScope::IPlayMultiMedia&>(*m_directShow));
    if (m_wmp) operation(static_cast<QvCommonProjectScope::IPlayMultiMedia&>(*m_wmp));
}

// Both engines are always asked; an absent one counts as true.
template <class Question> bool MainMultimediaObject::Both(Question question)
{
    bool all = true;
    // The question comes before the &&, so every engine is asked even after a false: DirectShow
    // false and WMP true still asks WMP and gives false.
    ForEach([&](QvCommonProjectScope::IPlayMultiMedia& engine) { all = question(engine) && all; });
    return all;
}

void MainMultimediaObject::Play(HWND window, ObjectBase* object)
{
    if (!MakeSureOfEngines()) return;
    // Here WMP gets the medium before DirectShow, the reverse of ForEach.
    if (m_wmp) m_wmp->Play(window, object);
    m_directShow->Play(window, object);
}

void MainMultimediaObject::CloseAll() { ForEach([](auto& engine) { engine.CloseAll(); }); }
void MainMultimediaObject::CloseVideo() { ForEach([](auto& engine) { engine.CloseVideo(); }); }
void MainMultimediaObject::UpdatePositions() { ForEach([](auto& engine) { engine.UpdatePositions(); }); }
void MainMultimediaObject::StopAll() { ForEach([](auto& engine) { engine.StopAll(); }); }
void MainMultimediaObject::PauseAll() { ForEach([](auto& engine) { engine.PauseAll(); }); }
void MainMultimediaObject::ResumeAll() { ForEach([](auto& engine) { engine.ResumeAll(); }); }
void MainMultimediaObject::HideVideo() { ForEach([](auto& engine) { engine.HideVideo(); }); }
void MainMultimediaObject::ToggleSound(bool mute) { ForEach([mute](auto& engine) { engine.ToggleSound(mute); }); }
void MainMultimediaObject::MuteFlaggedObjects() { ForEach([](auto& engine) { engine.MuteFlaggedObjects(); }); }

bool MainMultimediaObject::AllFinished()
{
    return Both([](auto& engine) { return engine.AllFinished(); });
}

bool MainMultimediaObject::IsFinished(HWND window, WPARAM wParam, LPARAM lParam)
{
    return Both([&](auto& engine) { return engine.IsFinished(window, wParam, lParam); });
}

bool MainMultimediaObject::IsVideoIdle()
{
    return Both([](auto& engine) { return engine.IsVideoIdle(); });
}

} // namespace QvCommon
