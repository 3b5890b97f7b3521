// The agent program: started at login (its autostart entry), with no
// command line and no visible window.
#include "Platform/System/MallocArenas.h"
#include "Platform/System/Termination.h"
#include "Veyrand/AgentWindow.h"

int main()
{
    QvPlatform::BoundMallocArenas();
    // First of all: a request to end that comes while the agent starts
    // waits for the orderly end (self-healing, then the window's end).
    QvPlatform::InstallTerminationHandlers();
    return QvVeyrand::AgentMain();
}
