#pragma once
// The 80x25 text screen the program draws into. Every write lands here first;
// a terminal back end only shows it.
#include <array>
#include <cstdint>
#include <string>

namespace kavorin {

inline constexpr int kRows = 25;
inline constexpr int kCols = 80;
inline constexpr int kWindowRows = 24;  // rows 1..24 scroll, row 25 never does

struct Cell {
    std::uint8_t ch = ' ';
    std::uint8_t fg = 7;  // 0..15
    std::uint8_t bg = 0;  // 0..7
    bool blink = false;
    friend bool operator==(const Cell&, const Cell&) = default;
};

// How the cursor should look on the terminal, derived from its scan lines.
enum class CursorShape { Underline, Block, Insert };

struct CursorView {
    int row = 1;  // 1..25
    int col = 1;  // 1..80 (the pending column 81 shows on 80)
    bool visible = true;
    CursorShape shape = CursorShape::Underline;
    friend bool operator==(const CursorView&, const CursorView&) = default;
};

class Screen {
  public:
    Screen();

    Cell& at(int row, int col) { return cells_[row - 1][col - 1]; }
    const Cell& at(int row, int col) const { return cells_[row - 1][col - 1]; }

    // The characters of one row (1-based) as CP437 bytes, 80 of them.
    std::string rowText(int row) const;
    // The whole screen as 25 lines of 80 CP437 bytes, each ended by '\n'.
    std::string toString() const;
    // The same in UTF-8, for test failure messages that a person reads.
    std::string toUtf8() const;

    // Rows 2..24 move up one, row 24 becomes cells of blank.
    void scrollWindow(Cell blank);
    void fill(Cell blank);

  private:
    std::array<std::array<Cell, kCols>, kRows> cells_;
};

}  // namespace kavorin
