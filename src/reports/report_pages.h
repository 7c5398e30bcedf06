#pragma once
// The three report pages.

namespace kavorin {

struct Context;
class PrinterChannel;

// One complete page each, to the open channel: the printer set-up, the
// heading, the page's lines and the form feed.
void printIncomePage(Context& ctx, PrinterChannel& channel);
void printAssetPage(Context& ctx, PrinterChannel& channel);
void printAffordabilityPage(Context& ctx, PrinterChannel& channel);

}  // namespace kavorin
