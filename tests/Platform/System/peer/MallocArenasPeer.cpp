// Counts the malloc arenas that threads allocating at once get, in a process
// built without the sanitizers (whose allocator has no arenas). Commands:
//   bounded    bounds the arenas as the programs do at their start
//   unbounded  leaves glibc's own limit (eight per core)
// Sixteen threads each allocate and wait until all have, so that none hands
// its arena back to another; then "arenas <count>" is printed.
//   release    frees 64 MiB of small blocks below one that stays, gives the
//              free pages back, and prints "resident <before> <after>" (KiB)
//   keep       the same without giving them back
#include "Platform/System/MallocArenas.h"

#include <malloc.h>

#include <barrier>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kThreads = 16;

// The heaps malloc_info describes, one per arena.
int CountArenas()
{
    char* text = nullptr;
    std::size_t size = 0;
    FILE* stream = ::open_memstream(&text, &size);
    if (!stream) return -1;
    ::malloc_info(0, stream);
    std::fclose(stream);
    int count = 0;
    for (const char* at = text; (at = std::strstr(at, "<heap nr=")) != nullptr; ++at)
        ++count;
    std::free(text);
    return count;
}

long ResidentKib()
{
    long pages = 0, resident = 0;
    FILE* statm = std::fopen("/proc/self/statm", "r");
    if (!statm) return -1;
    const int read = std::fscanf(statm, "%ld %ld", &pages, &resident);
    std::fclose(statm);
    return read == 2 ? resident * (::sysconf(_SC_PAGESIZE) / 1024) : -1;
}

// The heap's top held by a block allocated last, as a long-lived object
// holds it in the player: what lies free below it stays resident until it
// is given back.
int FreeBelowAHeldTop(bool release)
{
    constexpr std::size_t kBlock = 1024, kBlocks = 64 * 1024;
    std::vector<char*> blocks(kBlocks);
    for (char*& block : blocks) {
        block = static_cast<char*>(std::malloc(kBlock));
        if (!block) return 1;
        std::memset(block, 1, kBlock);
    }
    char* held = static_cast<char*>(std::malloc(kBlock));
    if (!held) return 1;
    held[0] = 1;
    for (char* block : blocks)
        std::free(block);
    const long before = ResidentKib();
    if (release) QvPlatform::ReleaseFreeMemory();
    const long after = ResidentKib();
    std::printf("resident %ld %ld\n", before, after);
    std::free(held);
    return before > 0 && after > 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "release" || command == "keep") return FreeBelowAHeldTop(command == "release");
    if (command == "bounded")
        QvPlatform::BoundMallocArenas();
    else if (command != "unbounded")
        return 2;

    // Kept where main sees them, so that no allocation is optimised away.
    std::vector<void*> blocks(kThreads, nullptr);
    std::barrier allocated(kThreads + 1), counted(kThreads + 1);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] {
            blocks[i] = std::malloc(4096);
            allocated.arrive_and_wait();
            counted.arrive_and_wait();
        });
    allocated.arrive_and_wait();
    const int arenas = CountArenas();
    counted.arrive_and_wait();
    for (std::thread& thread : threads)
        thread.join();
    for (void* block : blocks)
        std::free(block);
    std::printf("arenas %d\n", arenas);
    return arenas > 0 ? 0 : 1;
}
