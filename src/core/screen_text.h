#pragma once
// Small drawing helpers the screens share.
#include <string_view>

#include "console/format.h"
#include "core/context.h"

namespace kavorin {

inline constexpr std::string_view kAmountFormat = "########.##";

// Puts the cursor at row, col and writes text.
inline void writeAt(Context& ctx, int row, int col, std::string_view text,
                    LineEnd end = LineEnd::Stay) {
    ctx.console.placeCursor(row, col);
    ctx.console.writeText(text, end);
}

// Writes text at row, col in colors, then sets the normal colours again.
inline void writeIn(Context& ctx, int row, int col, std::string_view text, Style colors) {
    ctx.console.setColors(colors);
    writeAt(ctx, row, col, text);
    ctx.console.setColors(ctx.colors.normal);
}

// The colours of the writes of a block: set where it begins, the normal
// colours set again where it ends.
class InColors {
  public:
    InColors(Context& ctx, Style colors) : ctx_(ctx) { ctx.console.setColors(colors); }
    ~InColors() { ctx_.console.setColors(ctx_.colors.normal); }
    InColors(const InColors&) = delete;
    InColors& operator=(const InColors&) = delete;

  private:
    Context& ctx_;
};

// Puts the cursor at row, col and writes one number through a format.
inline void writeNumberAt(Context& ctx, int row, int col, float value,
                          std::string_view format = kAmountFormat, LineEnd end = LineEnd::Stay) {
    ctx.console.placeCursor(row, col);
    ctx.console.writeText(formatUsing(format, {value}, ctx.console.failureHandler()), end);
}

// A shadowed panel: rows top to bottom - 1 blank in the panel colours from
// column left to column right, a two-cell shadow right of it from the second
// row on, and the bottom row a shadow from column shadowLeft to right + 2.
void drawShadowedPanel(Context& ctx, int top, int bottom, int left, int right, int shadowLeft);

}  // namespace kavorin
