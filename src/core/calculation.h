#pragma once
// The figures of the main worksheet screen on the screen: worked out by
// computeFigures (core/figures.h), drawn by drawFigures, kept in the worksheet.
#include <functional>

#include "core/figures.h"

namespace kavorin {
struct Context;

// Works out the figures of the worksheet, draws them into the main worksheet
// screen and keeps them in the worksheet. Each failure is reported at its
// place in the drawing: with the figures before it on the screen and those
// after it not yet, as when the steps were worked out one by one.
void recalculate(Context& ctx);

// What drawFigures does with a failure of the figures, at its place.
using FigureFailureReport = std::function<void(const FigureFailure&)>;

// Writes every figure of the main worksheet screen into its cells, with the
// alerts of a ratio over its limit: the amounts and totals as the worksheet
// holds them, the figures worked out from figures. Where the window has
// scrolled since the screen was drawn, the screen is drawn whole first. Each
// failure of figures goes to report between the figures of the steps before
// it and those after it.
void drawFigures(Context& ctx, const Figures& figures, const FigureFailureReport& report);

// Reports a failure of the figures through the one failure handler, with the
// worksheet keeping the figures of the steps before it: what a run made to
// end during the failure's pause keeps.
void reportFigureFailure(Context& ctx, const Figures& figures, const FigureFailure& failure);

}  // namespace kavorin
