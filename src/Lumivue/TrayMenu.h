// The tray menu and the window's context menu: the model built from the
// player's state and settings, and showing it.
#pragma once

#include "Lumivue/AppWindow.h"
#include "Utils/SettingsRecords.h"

#include <string>
#include <vector>

namespace QvLumivue {

class LumivueApp;

// Everything the menu shows.
struct TrayMenuState {
    bool withPlayback = false; // the context menu: playback, style and toolbar items
    bool paused = false;
    QvUtils::PlayerWindowStyle style = QvUtils::NS_FLOATING;
    bool toolbarShown = false;
    bool windowHidden = false; // minimised or hidden
    bool propertiesAvailable = false;
    bool showDisablePopup = false;
    bool popupsBlocked = false;
    bool showDisableScreensaver = false;
    bool screensaverDisabled = false;
    bool showStartScreensaver = false;
    DWORD menuOptions = 0; // 0x1 fixed channels, 0x10 recent channels
    QvUtils::PredefinedChannelMap fixedChannels;
    std::vector<std::wstring> recentChannels;
};

// The menu for the state.
std::vector<MenuItem> BuildTrayMenu(const TrayMenuState& state);
// "%2d: %s" per predefined channel in number order, id 421 + its number;
// numbers whose id would leave 421 to 440 are left out. Empty for none.
std::vector<MenuItem> BuildFixedChannelsMenu(const QvUtils::PredefinedChannelMap& channels);
// "%2d: %s" per non-empty recent channel, numbered from 1, ids from 441;
// at most five. Empty for none.
std::vector<MenuItem> BuildRecentChannelsMenu(const std::vector<std::wstring>& channels);

// Builds the state from the application and the settings, holds the player
// state at STATE_WAIT while the menu is open, and posts the chosen command
// to the window as WM_COMMAND (then WM_NULL).
void ShowTrayMenu(HWND window, int x, int y, bool withPlayback, LumivueApp& app);

} // namespace QvLumivue
