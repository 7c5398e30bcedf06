#pragma once
// Items 6 to 10: one value each, typed in place on the main worksheet screen.

namespace kavorin {
struct Context;

void termEntry(Context& ctx);          // item 6
void rateEntry(Context& ctx);          // item 7
void nameEntry(Context& ctx);          // item 8
void addressEntry(Context& ctx);       // item 9
void cashCheckingEntry(Context& ctx);  // item 10
}  // namespace kavorin
