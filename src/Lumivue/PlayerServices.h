// The services the start-up and the main window use that later parts of the
// player provide: one set per process, the plain stand-ins by default, which
// tests replace with their own.
#pragma once

namespace QvUtils {
class IPropertySheet;
}

namespace QvLumivue {

class ISignIn;
class ISingleInstance;
class IPlayerToolbar;
class IPowerRules;

struct PlayerServices {
    ISignIn* signIn;
    ISingleInstance* singleInstance;
    QvUtils::IPropertySheet* propertySheet;
    IPlayerToolbar* toolbar;
    IPowerRules* powerRules;
};

// Registers the property pages of the player with the property sheet
// (each part of the sheet registers its own pages here).
void RegisterPropertyPages();

// The process's services (the stand-ins until replaced). GUI thread.
PlayerServices& Services();
// Replaces the set (null members keep the stand-in) and returns the one it
// replaces; tests put the previous set back.
PlayerServices SetServices(const PlayerServices& services);

} // namespace QvLumivue

