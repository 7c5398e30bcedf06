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

// "All pages": the three in order. A printer that failed a step of a page and
// is no longer ready (its writes failed: a full disk, a printer gone) gets
// none of the pages after it, so that its failures are reported for that
// page only, not for every step of three.
void printAllPages(Context& ctx, PrinterChannel& channel);

}  // namespace kavorin
