#pragma once
// kavorin.ini: the four settings kept between runs, one line of five items.

namespace kavorin {
struct Context;

// Reads the settings at start-up, before any screen is drawn.
void loadSettings(Context& ctx);

// Rewrites the file from the settings; the old file stays whole if any step fails.
void saveSettings(Context& ctx);
}  // namespace kavorin
