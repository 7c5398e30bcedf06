#pragma once
// The print menu and the three report pages.
#include <cstdint>

namespace kavorin {

struct Context;
class PrinterChannel;

// 1 when the printer counts as ready, else 0: its status word, taken as a
// signed 16-bit number, divided by 28672 and truncated, is not 0. The menu
// asks for printer 1, the only one there is.
std::int16_t printerReady(Context& ctx, std::int16_t printer);

// P at the selection prompt: checks the printer, offers the pages on row 23
// and prints the one chosen, or all three.
void printMenu(Context& ctx);

// One complete page each, to the open channel: the printer set-up, the
// heading, the page's lines and the form feed.
void printIncomePage(Context& ctx, PrinterChannel& channel);
void printAssetPage(Context& ctx, PrinterChannel& channel);
void printAffordabilityPage(Context& ctx, PrinterChannel& channel);

}  // namespace kavorin
