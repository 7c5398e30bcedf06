// The one file that includes term.h, for setupterm: its many short macros
// stay out of the rest of the back end.
#include "console/ncurses/terminal_type.h"

#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

// term.h after curses.h, with the wide-character interface already chosen.
// clang-format off
#include "console/ncurses/curses_api.h"
#include <term.h>
// clang-format on

namespace kavorin {

std::string unknownTerminalMessage(const char* term) {
    if (!term || !*term)
        return "TERM is not set: set it to the type of your terminal (for example "
               "TERM=xterm-256color) and start kavorin again";
    return std::string("the terminal type \"") + term +
           "\" is unknown here: set TERM to the type of your terminal (for example "
           "TERM=xterm-256color), or install its description (Debian: ncurses-term)";
}

// kavorin draws a whole screen and moves about it: a terminal that cannot
// put the cursor anywhere would show nothing usable, so it is refused before
// anything is drawn.
void checkTerminalType() {
    int status = 0;
    if (setupterm(nullptr, STDOUT_FILENO, &status) != OK)
        throw std::runtime_error(unknownTerminalMessage(std::getenv("TERM")));
    const char* cup = tigetstr("cup");
    const bool addressable =
        cup != nullptr && cup != reinterpret_cast<const char*>(-1) && *cup != '\0';
    const bool hardcopy = tigetflag("hc") > 0;
    del_curterm(cur_term);
    if (addressable && !hardcopy) return;
    const char* term = std::getenv("TERM");
    throw std::runtime_error(std::string("the terminal type \"") + (term ? term : "") +
                             "\" cannot move the cursor about the screen: run kavorin in a "
                             "full-screen terminal, with TERM set to its type (for example "
                             "TERM=xterm-256color)");
}

}  // namespace kavorin
