// The player's properties dialog: a property sheet with one page per bit of
// the page mask AdPropTabs, in the fixed order Channel, Update Schedule,
// Multimedia Options, Slide Player, Screensaver, About, Advanced.
//
// Pages are registered by bit (RegisterPropertyPage) by the code that
// builds them; a bit of the mask without a registered page shows no page.
// Window classes of custom controls that the pages use are registered for
// the time the sheet runs (RegisterSheetWindowClass).
//
// Each page record carries the CGlobals as its parameter. A page stores
// its values only on PSN_APPLY, through the settings managers, and then
// sets the sheet-changed flag; leaving a page, activating it or cancelling
// sets nothing. After OK with the flag set the engine takes the new
// configuration, the ini file is written in full, and, unless the sheet was
// opened from a player window, every player window ("Lumivue" endpoint) of
// this user receives QV_RECONFIGURE.
#pragma once

#include "Platform/Ui/PropertySheets.h"
#include "Utils/Globals.h"

#include <optional>
#include <span>

namespace QvLumivue {

// The page bits of AdPropTabs, in the order the sheet adds the pages.
constexpr WORD kPageChannel = 0x2;
constexpr WORD kPageUpdateSchedule = 0x4;
constexpr WORD kPageMultimedia = 0x8;
constexpr WORD kPageSlidePlayer = 0x10;
constexpr WORD kPageScreensaver = 0x100;
constexpr WORD kPageAbout = 0x80;
constexpr WORD kPageAdvanced = 0x40;

// String ids of the sheet and its pages.
constexpr UINT IDS_PAGE_CHANNEL = 126;
constexpr UINT IDS_PAGE_UPDATE_SCHEDULE = 127;
constexpr UINT IDS_PAGE_MULTIMEDIA = 128;
constexpr UINT IDS_PAGE_SLIDE_PLAYER = 129;
constexpr UINT IDS_PAGE_ABOUT = 131;
constexpr UINT IDS_PAGE_ADVANCED = 132;
constexpr UINT IDS_PAGE_SCREENSAVER = 133;
constexpr UINT IDS_PROPERTIES_CAPTION = 140;
constexpr UINT IDS_CANNOT_OPEN = 145;
constexpr UINT IDS_SELECT_CACHE_FOLDER = 146;
constexpr UINT IDS_CHANNEL_FILTER = 147;

// A page of the sheet: its bit, its dialog id and template, its procedure.
struct PropertyPageDefinition {
    WORD bit;
    int dialogId;
    const QvPlatform::DialogTemplate* dialog;
    DLGPROC procedure;
};

// Adds the page of the bit (a later registration of the bit replaces it).
void RegisterPropertyPage(const PropertyPageDefinition& page);
// Registers a custom control's window class while a sheet runs: before it
// runs and unregistered after it.
using SheetClassHook = void (*)(HINSTANCE instance);
void RegisterSheetWindowClass(SheetClassHook registerClass, SheetClassHook unregisterClass);

// The sheet-changed flag: cleared before the sheet runs, set by a page that
// stored its values; the sheet's result.
void SetSheetChanged();
bool IsSheetChanged();

// A page record: the title from the string table, the dialog template of
// the id, the procedure, and globals as its parameter.
void PropertyPageInit(PROPSHEETPAGEW& page, HINSTANCE instance, UINT titleId, int dialogId, DLGPROC procedure,
                      QvUtils::CGlobals* globals);
// The CGlobals of a page's record, from its WM_INITDIALOG lParam (null
// without one).
QvUtils::CGlobals* PageGlobals(LPARAM initParam);

// A field of a page that holds a number or a time of day: a whole number
// from low to high, typed in at most as many digits as high has, or a time
// of day "h:mm" from 0:00 to 23:59 (in seconds).
struct PageField {
    int id;
    UINT low = 0;
    UINT high = 0;
    bool timeOfDay = false;
};
// Limits what the user can type into the fields to the length of their
// largest value.
void LimitPageFields(HWND page, std::span<const PageField> fields);
// The field's value, none when its text is no such value (also when empty,
// or out of the range).
std::optional<UINT> ReadPageField(HWND page, const PageField& field);
// The leave check of the fields, as the page's other checks report: the
// first enabled field that holds no value says what it takes in a message
// box owned by the page (captioned with the product's caption) and gets the
// focus; false then, and the page stays. A disabled field is not checked:
// its setting keeps its value when it holds none.
bool CheckPageFields(HWND page, std::span<const PageField> fields, const QvUtils::CGlobals* globals);

// Posts QV_RECONFIGURE (0, 0) to every window of class "Lumivue" of this
// user, on both desktops.
void PostReconfigureToPlayers();

// The sheet's strings, registered under the instance.
void RegisterPropertySheetStrings(HINSTANCE instance);

class PlayerPropertySheet final : public QvUtils::IPropertySheet {
public:
    explicit PlayerPropertySheet(QvUtils::CGlobals& globals) : m_globals(globals) {}
    // Runs the sheet owned by parent; true when a page stored settings.
    bool Show(HINSTANCE instance, HWND parent) override;
    void BringToForeground(HWND window) override;

private:
    QvUtils::CGlobals& m_globals;
};

} // namespace QvLumivue
