#pragma once
// How a code page 437 byte is shown on a terminal that cannot show Unicode:
// the line-drawing set where it has a fitting character, otherwise the
// nearest ASCII character, so a screen stays readable.
#include <cstdint>

namespace kavorin {

// The characters of the terminal's line-drawing set that the fallback uses.
// Double lines become single ones; there is no other way to draw them.
enum class LineGlyph : std::uint8_t {
    None,
    UpperLeft,
    UpperRight,
    LowerLeft,
    LowerRight,
    Horizontal,
    Vertical,
    // Tees are named by the side their stem points to.
    TeeRight,  // ├
    TeeLeft,   // ┤
    TeeDown,   // ┬
    TeeUp,     // ┴
    Cross,
    LightShade,
    MediumShade,
    Block,
    Diamond,
    Bullet,
    Degree,
    PlusMinus,
    LessEqual,
    GreaterEqual,
    Pi,
    Sterling,
};

struct FallbackGlyph {
    LineGlyph line;  // None: show `ascii`
    char ascii;      // always a printable ASCII character, for terminals without line drawing too
};

FallbackGlyph fallbackGlyph(std::uint8_t byte);

}  // namespace kavorin
