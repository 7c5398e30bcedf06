/*
 * Checks fallbackGlyph, which gives for a code page 437 byte both a line-drawing glyph (or None)
 * and an ASCII character. Two tests sweep the byte range for general rules, and a table then pins
 * the exact pair for chosen glyphs.
 */
#include "console/ncurses/glyph_fallback.h"

#include <gtest/gtest.h>

#include "console/cp437.h"

namespace kavorin {
namespace {

TEST(GlyphFallback, EveryByteHasAPrintableAsciiStandIn) {
    // The counter is an int because a std::uint8_t would wrap from 255 to 0 and never end the
    // loop.
    for (int b = 0; b < 256; ++b) {
        const char a = fallbackGlyph(static_cast<std::uint8_t>(b)).ascii;
        EXPECT_TRUE(a >= 0x20 && a <= 0x7E) << "byte " << b;
    }
    // Printable ASCII must map to itself with no line glyph; 0x7F is left out, so only the range
    // check above covers it.
    for (int b = 0x20; b < 0x7F; ++b) {
        const FallbackGlyph f = fallbackGlyph(static_cast<std::uint8_t>(b));
        EXPECT_EQ(f.ascii, static_cast<char>(b));
        EXPECT_EQ(f.line, LineGlyph::None) << "byte " << b;
    }
}

// Every box-drawing glyph of the code page becomes a line-drawing character;
// none falls back to ASCII while the terminal can draw lines.
TEST(GlyphFallback, BoxDrawingUsesTheLineDrawingSet) {
    for (int b = 0; b < 256; ++b) {
        const char32_t u = kCp437Glyphs[static_cast<std::size_t>(b)];
        // The Unicode box-drawing block: "╔" is U+2554 and counts, while "█" is U+2588 and is left
        // to the table below.
        if (u >= 0x2500 && u <= 0x257F) {
            EXPECT_NE(fallbackGlyph(static_cast<std::uint8_t>(b)).line, LineGlyph::None)
                << "byte " << b;
        }
    }
}

TEST(GlyphFallback, ShowsEachGlyphAsItsNearestLook) {
    using enum LineGlyph;
    // The NUL row gives its length explicitly, since a view made from the bare literal would be
    // empty.
    const struct {
        std::string_view glyph;
        LineGlyph line;
        char ascii;
    } cases[] = {
        {"╔"_cp, UpperLeft, '+'},
        {"┌"_cp, UpperLeft, '+'},
        {"╗"_cp, UpperRight, '+'},
        {"╚"_cp, LowerLeft, '+'},
        {"┘"_cp, LowerRight, '+'},
        {"╝"_cp, LowerRight, '+'},
        {"═"_cp, Horizontal, '-'},
        {"─"_cp, Horizontal, '-'},
        {"║"_cp, Vertical, '|'},
        {"│"_cp, Vertical, '|'},
        {"╠"_cp, TeeRight, '+'},
        {"╣"_cp, TeeLeft, '+'},
        {"╦"_cp, TeeDown, '+'},
        {"╩"_cp, TeeUp, '+'},
        {"╬"_cp, Cross, '+'},
        {"░"_cp, LightShade, '#'},
        {"▒"_cp, MediumShade, '#'},
        {"█"_cp, Block, '#'},
        {"°"_cp, Degree, 'o'},
        {"±"_cp, PlusMinus, '+'},
        {"£"_cp, Sterling, 'L'},
        {"◄"_cp, None, '<'},
        {"►"_cp, None, '>'},
        {"☼"_cp, None, '*'},
        {"÷"_cp, None, '/'},
        {"é"_cp, None, 'e'},
        {"Ç"_cp, None, 'C'},
        {"Ñ"_cp, None, 'N'},
        {"ü"_cp, None, 'u'},
        {"ÿ"_cp, None, 'y'},
        {"»"_cp, None, '>'},
        {"ß"_cp, None, 'B'},
        {"²"_cp, None, '2'},
        {"\xFF", None, ' '},  // the no-break space
        {std::string_view("\0", 1), None, ' '},
    };
    for (const auto& c : cases) {
        // Stops the test before glyph[0] is read from a row that is not exactly one byte.
        ASSERT_EQ(c.glyph.size(), 1u);
        const auto byte = static_cast<std::uint8_t>(c.glyph[0]);
        const FallbackGlyph f = fallbackGlyph(byte);
        EXPECT_EQ(f.line, c.line) << "byte " << int(byte);
        EXPECT_EQ(f.ascii, c.ascii) << "byte " << int(byte);
    }
}

}  // namespace
}  // namespace kavorin
