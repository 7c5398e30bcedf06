#pragma once

namespace kavorin {
struct Context;

// The main worksheet screen: title bar, labels, client name and address,
// menu bar. The figures are written by recalculate.
void drawMainScreen(Context& ctx);
}  // namespace kavorin
