#include "Lumivue/PlayerServices.h"

#include "Lumivue/PlayerToolbar.h"
#include "Lumivue/PowerRules.h"
#include "Lumivue/PropertySheet.h"
#include "Lumivue/SignIn.h"
#include "Lumivue/SingleInstance.h"
#include "Lumivue/StandInLog.h"

namespace QvLumivue {

namespace {

PlayerServices StandIns()
{
    static ClassicEditionSignIn signIn;
    static NoOtherInstance singleInstance;
    static MessageBoxPropertySheet propertySheet;
    static NoPlayerToolbar toolbar;
    static ScreenSaverMayClose powerRules;
    return PlayerServices{&signIn, &singleInstance, &propertySheet, &toolbar, &powerRules};
}

template <class T> void Fill(T*& member, T* fallback)
{
    if (!member) member = fallback;
}

} // namespace

PlayerServices& Services()
{
    static PlayerServices services = StandIns();
    return services;
}

PlayerServices SetServices(const PlayerServices& services)
{
    const PlayerServices previous = Services();
    const PlayerServices standIns = StandIns();
    PlayerServices next = services;
    Fill(next.signIn, standIns.signIn);
    Fill(next.singleInstance, standIns.singleInstance);
    Fill(next.propertySheet, standIns.propertySheet);
    Fill(next.toolbar, standIns.toolbar);
    Fill(next.powerRules, standIns.powerRules);
    Services() = next;
    return previous;
}

bool ClassicEditionSignIn::SignIn()
{
    LogStandInOnce(m_logged, "SignIn: this player runs the classic edition only; no sign-in");
    return true;
}

bool NoOtherInstance::ActivateRunningScreenSaver()
{
    LogOnce();
    return false;
}

bool NoOtherInstance::HandOverToRunningPlayer(const std::string&)
{
    LogOnce();
    return false;
}

bool NoOtherInstance::IsPlayerRunning()
{
    LogOnce();
    return false;
}

void NoOtherInstance::LogOnce()
{
    LogStandInOnce(m_logged, "SingleInstance: other instances are not looked for; none is running");
}

void NoPlayerToolbar::Create(HWND, HINSTANCE)
{
    LogStandInOnce(m_logged, "PlayerToolbar: the player has no toolbar (height 0)");
}

void ScreenSaverMayClose::CheckPowerStatus(HWND)
{
    LogOnce();
}

void ScreenSaverMayClose::EventMonitorPowerOn(HWND)
{
    LogOnce();
}

void ScreenSaverMayClose::EventMonitorPowerOff(HWND, int)
{
    LogOnce();
}

void ScreenSaverMayClose::LogOnce()
{
    LogStandInOnce(m_logged, "PowerRules: no power rules; the screensaver may always close");
}

} // namespace QvLumivue
