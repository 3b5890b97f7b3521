/*
 * Builds the program's own player services as function-local statics and keeps the process's
 * current set in a second static, which SetServices overwrites. SetServices takes the caller's
 * set, fills each null member from the program's own services, and returns the set it replaced.
 * The file also registers the property pages and the schedule grid's window class, enlarges a
 * player window rectangle to its least size, and forwards the power rules to the global power
 * settings.
 */
#include "Lumivue/PlayerServices.h"

#include "Lumivue/PlayerPages.h"
#include "Lumivue/PlayerToolbar.h"
#include "Lumivue/PowerRules.h"
#include "Lumivue/ChannelPages.h"
#include "Lumivue/PropertySheet.h"
#include "Lumivue/ScheduleGrid.h"
#include "Lumivue/SignIn.h"
#include "Lumivue/SignInDialog.h"
#include "Lumivue/SingleInstance.h"
#include "Platform/Ui/Monitors.h"
#include "Utils/Globals.h"
#include "Utils/PowerSettings.h"

namespace QvLumivue {

namespace {

// The program's own services.
PlayerServices ProgramServices()
{
    // Each service is a function-local static, so it is built on the first call only, and later
    // calls return pointers to the same objects.
    static CloudSignIn signIn = [] {
        CloudSignIn cloud;
        cloud.SetDialog([](Orvex::AuthenticationManager& manager) {
            SignInDialog dialog(&manager);
            return dialog.Show(g_Globals.Instance);
        });
        return cloud;
    }();
    static MainWindowEndpoint singleInstance;
    // The pages are registered once, before the sheet is constructed, on the first call.
    static PlayerPropertySheet propertySheet = [] {
        RegisterPropertyPages();
        return PlayerPropertySheet(g_Globals);
    }();
    static PlayerToolbar toolbar;
    static PowerRules powerRules;
    return PlayerServices{&signIn, &singleInstance, &propertySheet, &toolbar, &powerRules};
}

// A member the caller set is kept; only a null member takes the fallback.
template <class T> void Fill(T*& member, T* fallback)
{
    if (!member) member = fallback;
}

} // namespace

void RegisterPropertyPages()
{
    RegisterChannelPages();
    RegisterPlayerPages();
    // The Update Schedule page's grid.
    RegisterSheetWindowClass([](HINSTANCE instance) { RegisterScheduleGridClass(instance); },
                             [](HINSTANCE instance) { UnregisterScheduleGridClass(instance); });
}

PlayerServices& Services()
{
    // SetServices assigns into this same static, so a reference taken earlier sees later
    // replacements.
    static PlayerServices services = ProgramServices();
    return services;
}

PlayerServices SetServices(const PlayerServices& services)
{
    // The current set is copied by value before it is overwritten, so the caller gets back the set
    // being replaced.
    const PlayerServices previous = Services();
    // After the first call this builds nothing new; it returns pointers to the same static
    // services.
    const PlayerServices own = ProgramServices();
    PlayerServices next = services;
    Fill(next.signIn, own.signIn);
    Fill(next.singleInstance, own.singleInstance);
    Fill(next.propertySheet, own.propertySheet);
    Fill(next.toolbar, own.toolbar);
    Fill(next.powerRules, own.powerRules);
    Services() = next;
    return previous;
}

bool CloudSignIn::SignIn() { return Orvex::SignInAtStartUp(g_Globals.GetSettingsManager(), m_dialog); }

// Each axis is widened only when its span is below the least size, and the function returns
// whether any edge moved. For the half-screen case on a 1920-wide screen, a span of left 100 and
// right 500 (400 wide) becomes left 480 and right 1440. In the later passes `at` is -1, so start
// stays where it is and only end stretches to 16 pixels.
bool ClampPlayerWindowRect(RECT& rect, bool halfScreen, SIZE screen)
{
    const RECT before = rect;
    const auto clamp = [](LONG& start, LONG& end, LONG least, LONG at) {
        if (end - start >= least) return;
        if (at >= 0) start = at;
        end = start + least;
    };
    if (halfScreen) {
        clamp(rect.left, rect.right, screen.cx / 2, screen.cx / 4);
        clamp(rect.top, rect.bottom, screen.cy / 2, screen.cy / 4);
    }
    clamp(rect.left, rect.right, 16, -1);
    clamp(rect.top, rect.bottom, 16, -1);
    return before.left != rect.left || before.top != rect.top || before.right != rect.right ||
           before.bottom != rect.bottom;
}

PowerRules::PowerRules() : m_settings(&g_Globals.GetPowerSettings()) {}

bool PowerRules::MayScreenSaverBeClosed()
{
    return m_settings->MayScreenSaverBeClosed();
}

void PowerRules::CheckPowerStatus(HWND)
{
    m_settings->CheckPowerStatus();
}

void PowerRules::EventMonitorPowerOn(HWND)
{
    m_settings->EventMonitorPowerOn();
}

void PowerRules::EventMonitorPowerOff(HWND window, int off)
{
    // Only an off value of exactly 1 is passed on as true.
    m_settings->EventMonitorPowerOff(window, off == 1);
}

void PowerRules::ApplyPowerToMonitor()
{
    m_settings->ApplyPowerToMonitor();
}

} // namespace QvLumivue
