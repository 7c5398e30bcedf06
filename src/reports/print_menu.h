#pragma once
// The print menu: the printer check and the choice of pages.
#include <cstdint>

namespace kavorin {

struct Context;
// 1 when the printer counts as ready, else 0: its status word, taken as a
// signed 16-bit number, divided by 28672 and truncated, is not 0. The menu
// asks for printer 1, the only one there is.
std::int16_t printerReady(Context& ctx, std::int16_t printer);

// P at the selection prompt: checks the printer, offers the pages on row 23
// and prints the one chosen, or all three.
void printMenu(Context& ctx);

}  // namespace kavorin
