// Counts the malloc arenas that threads allocating at once get, in a process
// built without the sanitizers (whose allocator has no arenas). Commands:
//   bounded    bounds the arenas as the programs do at their start
//   unbounded  leaves glibc's own limit (eight per core)
// Sixteen threads each allocate and wait until all have, so that none hands
// its arena back to another; then "arenas <count>" is printed.
#include "Platform/System/MallocArenas.h"

#include <malloc.h>

#include <barrier>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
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

} // namespace

int main(int argc, char** argv)
{
    const std::string command = argc > 1 ? argv[1] : "";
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
