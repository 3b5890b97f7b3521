// The agent's part of keeping the screensaver registered (self-healing) and
// its question whether the user's screen saver is password-protected. The
// registry work is the shared one of Utils/ScreenSaverControl.h; each call
// reads the settings anew and keeps nothing between calls.
#pragma once

#include "Platform/Profile/Registry.h"
#include "Utils/ScreenSaverControl.h"

#include <string>

namespace QvVeyrand {

// Registers "Quorvanta.scr" again for the current and the default user when
// the settings of the ini file ask for it (Utils' IsSelfHealingWanted): the
// file beside the agent (programFolder, ending with a separator) when it is
// there, else the one in the Windows folder. Logs "TriggerSelfHealing = %d"
// with the decision. What is registered already is not written again.
void TriggerSelfHealing(const std::wstring& iniPath, const std::string& programFolder);

// Reads "<root>\Control Panel\Desktop" into the record; a key that cannot be
// opened is logged and leaves the record as it was (false). Reading never
// creates the key.
bool ReadScreenSaverValuesOfRoot(QvUtils::ScreenSaverRegistryValues& values, HKEY root);

// The current user's "ScreenSaverIsSecure"; false when the key or the value
// cannot be read.
bool IsCurrentScreenSaverSecure();

} // namespace QvVeyrand
