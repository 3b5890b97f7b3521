/*
 * Drains the thread's queue inside long GUI-thread work, returning TRUE early when WM_QUIT arrives
 * or a dispatched message leaves the player neither idle nor in transit.
 */
#include "Lumivue/MsgBreaker.h"

#include "Platform/Win/Messages.h"
#include "Utils/Globals.h"
#include "Utils/Log.h"

namespace QvLumivue {

BOOL MsgBreaker()
{
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            if (g_pLog) g_pLog->Write("MsgBreaker: PostQuitMessage");
            // The outer loop must still see the end of the program.
            PostQuitMessage(static_cast<int>(message.wParam));
            return TRUE;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
        // Read again after each dispatch, because the handler that just ran may have changed it.
        const QvUtils::PlayerState state = g_Globals.CurrentState;
        if (state != QvUtils::STATE_IDLE && state != QvUtils::STATE_TRANSIT) return TRUE;
    }
    return FALSE;
}

void MsgBreakerPump()
{
    MsgBreaker();
}

} // namespace QvLumivue
