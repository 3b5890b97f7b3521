// Toast notifications: a slide that asks for one is announced as a desktop
// notification (org.freedesktop.Notifications on the session bus), and a
// click on it brings the player to the slide.
//
// Rules every caller can rely on:
// - Everything runs on the GUI thread; activations arrive there through its
//   GLib main loop.
// - A toast is described by the toast document (CreateToastXml) and shown
//   from it: application name "Quorvanta.Player", the title as summary, the
//   body as text, the logo picture as icon, and one default action whose
//   launch argument is "SlideName=" and the slide name. Title and body show
//   as they are written: the title goes as plain text, the body escaped when
//   the server reads markup in bodies (NotificationClient).
// - A click counts only when the notification server that showed the toast
//   reports it; another program on the bus cannot click a toast.
// - The slide name is the toast's tag; an in-process map of the toasts shown
//   by this process (dropped as the server reports them closed) serves
//   RemoveToastsNotIn.
// - Without a notification server nothing is shown and nothing fails.
#pragma once

#include "Platform/Win/CString.h"
#include "Platform/Win/WinTypes.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace QvLumivue {

inline constexpr char kToastApplicationId[] = "Quorvanta.Player";
inline constexpr char kToastGroup[] = "Quorvanta";
inline constexpr wchar_t kToastLaunchPrefix[] = L"SlideName=";

class ToastCenter;

// True when a notification server answers on the session bus now: the
// application object then has a toast manager.
bool ToastsAvailable();

class ToastManager {
public:
    ToastManager();
    ~ToastManager();
    ToastManager(const ToastManager&) = delete;
    ToastManager& operator=(const ToastManager&) = delete;

    // Shows one toast; the result of the last step.
    HRESULT ShowToast(const CStringW& title, const CStringW& body, const CStringW& slideName,
                      const CStringW& installFolder);
    // The toast document (UTF-8, tab indentation, with declaration).
    static HRESULT CreateToastXml(const CStringW& title, const CStringW& body, const CStringW& slideName,
                                  const CStringW& installFolder, std::string& xml);
    // Shows the toast of the document under the tag.
    HRESULT CreateToast(const std::string& xml, const CStringW& tag);
    // Closes every toast of this process whose tag is not in the list.
    HRESULT RemoveToastsNotIn(const std::vector<CStringW>& names);

private:
    std::shared_ptr<ToastCenter> m_center;
};

// Starts (stops) routing clicks on this program's toasts to the
// application object. Called once at start-up and at shut-down.
HRESULT RegisterActivator();
HRESULT UnregisterActivator();

class CToastNotificationActivationCallback {
public:
    // A click on a toast: the invoked arguments without their leading
    // "SlideName=" go to the activation target. Always S_OK.
    static HRESULT Activate(const CStringW& appUserModelId, const CStringW& invokedArgs);
};

// Where activations go: by default LumivueApp::HandleToastNotification of
// the process's application object. Null restores the default.
void SetToastActivationTarget(std::function<void(const CStringW& slideName)> target);

} // namespace QvLumivue
