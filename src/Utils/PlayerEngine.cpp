/*
 * Keeps the process's one engine pointer in an atomic, so any thread reads the engine that
 * SetPlayerEngine stored last.
 */
#include "Utils/PlayerEngine.h"

#include <atomic>

namespace QvCommon {

namespace {

std::atomic<IPlayerEngine*> g_pPlayerEngine{nullptr};

} // namespace

IPlayerEngine* GetPlayerEngine() { return g_pPlayerEngine.load(std::memory_order_acquire); }

IPlayerEngine* SetPlayerEngine(IPlayerEngine* engine)
{
    // The swap and the read of the old engine are one atomic step, so two concurrent setters never
    // get the same engine back.
    return g_pPlayerEngine.exchange(engine, std::memory_order_acq_rel);
}

} // namespace QvCommon
