// The nested message pump of long operations on the GUI thread (reading a
// channel, starting a slide): it keeps the window answering while they run
// and tells them when a request came in that they must stop for.
#pragma once

#include "Platform/Win/WinTypes.h"

namespace QvLumivue {

// Takes and dispatches every waiting message of the thread. Answers TRUE as
// soon as the player state is STATE_WAIT or higher after a message (the
// operation is to stop), and TRUE after taking WM_QUIT, which it posts again
// (with its exit code) so that the outer loop still ends; FALSE once the
// queue is empty.
BOOL MsgBreaker();

// The same for g_Globals.MessagePump, which has no result.
void MsgBreakerPump();

} // namespace QvLumivue
