#pragma once

namespace kavorin {
struct Context;
struct Settings;
struct Worksheet;

// Computes the qualification results from the worksheet and writes every
// figure of the main worksheet screen into its cells. Where the window has
// scrolled since the screen was drawn, the screen is drawn whole first.
void recalculate(Context& ctx);

// Whether a ratio is over its limit (a ratio equal to it is not): what makes
// the figures blink and the message show.
bool mortgageRatioOver(const Worksheet& w, const Settings& s);
bool totalRatioOver(const Worksheet& w, const Settings& s);
}  // namespace kavorin
