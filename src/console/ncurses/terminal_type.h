#pragma once
// Whether the terminal named by TERM can show the program at all, asked of
// terminfo before curses takes the terminal over.
#include <string>

namespace kavorin {

// Throws std::runtime_error, with a message that says what to do, when TERM
// is not set, names no known terminal, or names one that cannot move its
// cursor about the screen (TERM=dumb, a printing terminal).
void checkTerminalType();

// The message for a TERM that curses cannot use (null or empty: not set).
std::string unknownTerminalMessage(const char* term);

}  // namespace kavorin
