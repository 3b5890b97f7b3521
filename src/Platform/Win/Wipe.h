// Overwriting secrets (passwords, tokens) before their memory is given
// back, so that no copy outlives its use. The writes go through a volatile
// pointer so that the compiler cannot drop them as dead stores.
#pragma once

#include <cstddef>
#include <string>

namespace QvPlatform {

template <class Ch> void WipeBuffer(Ch* buffer, std::size_t count)
{
    volatile Ch* p = buffer;
    for (std::size_t i = 0; i < count; ++i)
        p[i] = 0;
}

// Overwrites the text's characters and empties it.
template <class Ch> void Wipe(std::basic_string<Ch>& text)
{
    WipeBuffer(text.data(), text.size());
    text.clear();
}

} // namespace QvPlatform
