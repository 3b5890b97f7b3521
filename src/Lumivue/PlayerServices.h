// The services that the start-up and the main window reach through an
// interface (sign-in, single instance, property sheet, toolbar, power
// rules): one set per process, the program's own by default, which tests
// may replace with doubles of their own.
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

// The process's services (the program's own until replaced). GUI thread.
PlayerServices& Services();
// Replaces the set (a null member keeps the program's own service) and
// returns the one it replaces; tests put the previous set back.
PlayerServices SetServices(const PlayerServices& services);

} // namespace QvLumivue

