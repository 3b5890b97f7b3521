/*
 * Keeps the process's media duration source in an atomic pointer, so installing and querying it
 * need no lock; without a source every duration is 0.
 */
#include "Lib/model/ObjectServices.h"

#include <atomic>

namespace QvCommon {
namespace {

std::atomic<IMediaDurationSource*> g_mediaDurations{nullptr};

} // namespace

void SetMediaDurationSource(IMediaDurationSource* source) { g_mediaDurations.store(source); }

std::uint32_t GetMediaDurationSeconds(const CStringW& path)
{
    IMediaDurationSource* source = g_mediaDurations.load();
    return source ? source->GetMediaDurationSeconds(path) : 0;
}

} // namespace QvCommon
