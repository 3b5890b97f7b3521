// Document names that a quoting step or a shell would misread: quotes that
// end a quoted path early, blanks, and shell syntax. Each is a file name a
// channel may write (no '<' or '>', which set off a branch's arguments, and
// no line break). The first would start the program "run" beside it with
// the argument "x.pdf" if the quote split it.
#pragma once

#include <array>

namespace QvTest {

inline constexpr const char* kProgramBesideTheDocuments = "run";

inline constexpr std::array<const char*, 7> kHostileDocumentNames = {
    "run\"x.pdf",
    "two words.pdf",
    "x\" \"y.pdf",
    "$(touch pwned).pdf",
    "semi;colon && amp.pdf",
    "back`touch pwned`tick.pdf",
    "'single' | pipe.pdf",
};

} // namespace QvTest
