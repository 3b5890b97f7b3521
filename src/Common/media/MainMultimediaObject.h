// The engine of the multimedia factory when it does not use Media
// Foundation: it owns a DirectShow engine and a WMP engine and hands every
// operation to both; each medium is taken by the one its object's WMP flag
// names, since each engine skips the other side's media. The engines are
// made on the first Play that can make them; without a DirectShow engine
// (no media runtime) nothing plays, not even WMP media. A close runs in
// each engine in turn; neither waits for its pipelines, which tear-down
// threads stop.
#pragma once

#include "Common/media/PlayMultiMedia.h"

#include <memory>

class CPlayMultiMediaDirectShow;

namespace QvCommon {

class CWmpManager;

class MainMultimediaObject : public QvCommonProjectScope::IPlayMultiMedia {
public:
    explicit MainMultimediaObject(HINSTANCE instance);
    ~MainMultimediaObject() override;

    void CloseAll() override;
    void CloseVideo() override;
    bool AllFinished() override;
    bool IsFinished(HWND window, WPARAM wParam, LPARAM lParam) override;
    bool IsVideoIdle() override;
    void Play(HWND window, ObjectBase* object) override;
    void UpdatePositions() override;
    void StopAll() override;
    void PauseAll() override;
    void ResumeAll() override;
    void HideVideo() override;
    void ToggleSound(bool mute) override;
    void RepaintVideo() override {}
    void MuteFlaggedObjects() override;

    // Either may be null: before the first Play, or when it cannot be made.
    CPlayMultiMediaDirectShow* DirectShow() const { return m_directShow.get(); }
    CWmpManager* Wmp() const { return m_wmp.get(); }

private:
    bool MakeSureOfEngines();
    template <class Operation> void ForEach(Operation operation);
    template <class Question> bool Both(Question question);

    HINSTANCE m_instance;
    std::unique_ptr<CPlayMultiMediaDirectShow> m_directShow;
    std::unique_ptr<CWmpManager> m_wmp;
};

} // namespace QvCommon
