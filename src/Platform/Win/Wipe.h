// Overwriting secrets (passwords, tokens) before their memory is given
// back, so that no copy outlives its use. The writes go through a volatile
// pointer so that the compiler cannot drop them as dead stores.
//
// A SecretString wipes every block it gives back: when it grows (the old
// block), when it is cleared by destruction, and in every copy made of it,
// so a secret held in one leaves nothing behind however it is used.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace QvPlatform {

template <class Ch> void WipeBuffer(Ch* buffer, std::size_t count)
{
    volatile Ch* p = buffer;
    for (std::size_t i = 0; i < count; ++i)
        p[i] = 0;
}

// Overwrites the text's characters and empties it.
template <class Ch, class Traits, class Allocator> void Wipe(std::basic_string<Ch, Traits, Allocator>& text)
{
    WipeBuffer(text.data(), text.size());
    text.clear();
}

// The standard allocator, wiping each block before it is given back.
template <class T> struct WipingAllocator {
    using value_type = T;

    WipingAllocator() = default;
    template <class U> WipingAllocator(const WipingAllocator<U>&) noexcept {}

    T* allocate(std::size_t count) { return std::allocator<T>().allocate(count); }
    void deallocate(T* block, std::size_t count) noexcept
    {
        WipeBuffer(reinterpret_cast<unsigned char*>(block), count * sizeof(T));
        std::allocator<T>().deallocate(block, count);
    }

    template <class U> bool operator==(const WipingAllocator<U>&) const noexcept { return true; }
};

using SecretString = std::basic_string<char, std::char_traits<char>, WipingAllocator<char>>;

// WideToUtf8 (Platform/Win/Encoding.h) for a text that holds a secret.
SecretString WideToUtf8Secret(std::wstring_view text);

} // namespace QvPlatform
