/*
 * Turns the cell grid into text, with both whole-screen forms built on rowText, and overwrites
 * cells to scroll or fill.
 */
#include "console/screen.h"

#include "console/cp437.h"

namespace kavorin {

Screen::Screen() = default;

std::string Screen::rowText(int row) const {
    std::string out(kCols, ' ');
    for (int c = 0; c < kCols; ++c)
        out[static_cast<std::size_t>(c)] = static_cast<char>(cells_[row - 1][c].ch);
    return out;
}

std::string Screen::toString() const {
    std::string out;
    // 25 rows of 81 bytes, newline included: 2025.
    out.reserve(kRows * (kCols + 1));
    for (int r = 1; r <= kRows; ++r) out += rowText(r) + '\n';
    return out;
}

std::string Screen::toUtf8() const {
    std::string out;
    for (int r = 1; r <= kRows; ++r) out += cp437ToUtf8(rowText(r)) + '\n';
    return out;
}

void Screen::scrollWindow(Cell blank) {
    // Runs from the top down, so each row is copied before it is overwritten; r ends at 22,
    // leaving row 25 alone.
    for (int r = 0; r < kWindowRows - 1; ++r) cells_[r] = cells_[r + 1];
    cells_[kWindowRows - 1].fill(blank);
}

void Screen::fill(Cell blank) {
    for (auto& row : cells_) row.fill(blank);
}

}  // namespace kavorin
