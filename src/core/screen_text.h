#pragma once
// Small drawing helpers the screens share.
#include <string_view>

#include "console/format.h"
#include "core/context.h"

namespace kavorin {

inline constexpr std::string_view kAmountFormat = "########.##";

// Puts the cursor at row, col and writes text.
inline void writeAt(Context& ctx, int row, int col, std::string_view text, bool lineEnd = false) {
    ctx.console.placeCursor(row, col);
    ctx.console.writeText(text, lineEnd);
}

// Puts the cursor at row, col and writes one number through a format.
inline void writeNumberAt(Context& ctx, int row, int col, float value,
                          std::string_view format = kAmountFormat, bool lineEnd = false) {
    ctx.console.placeCursor(row, col);
    ctx.console.writeText(formatUsing(format, {value}, ctx.console.failureHandler()), lineEnd);
}

// A shadowed panel: rows top to bottom - 1 blank in the panel colours from
// column left to column right, a two-cell shadow right of it from the second
// row on, and the bottom row a shadow from column shadowLeft to right + 2.
void drawShadowedPanel(Context& ctx, int top, int bottom, int left, int right, int shadowLeft);

}  // namespace kavorin
