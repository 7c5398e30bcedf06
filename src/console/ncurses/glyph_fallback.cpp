#include "console/ncurses/glyph_fallback.h"

#include <array>

namespace kavorin {

namespace {

using enum LineGlyph;

// ASCII look-alikes of every byte; printable ASCII stands for itself.
constexpr char kAscii[] =
    // 0x00..0x1F: the glyphs of the control bytes (smileys, suits, arrows)
    " oo*****#o#oo***><|!PS_|^v><L-^v"
    // 0x20..0x7F
    " !\"#$%&'()*+,-./"
    "0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~^"
    // 0x80..0xAF: accented letters, currency, punctuation
    "CueaaaaceeeiiiAAEaAooouuyOUcLYPfaiounNao?--%%!<>"
    // 0xB0..0xDF: shades, box drawing, blocks
    "###|"
    "++++++"
    "|"
    "+++++++++"
    "-"
    "+"
    "+++++++"
    "-"
    "+++++++++++++"
    "#####"
    // 0xE0..0xFF: Greek letters and mathematical signs
    "aBGpSsutFOOd8fen"
    "=+><||/~o..vn2# ";
static_assert(sizeof kAscii == 257);

constexpr std::array<LineGlyph, 256> makeLines() {
    std::array<LineGlyph, 256> t{};
    auto set = [&t](LineGlyph g, std::initializer_list<int> bytes) {
        for (int b : bytes) t[static_cast<std::size_t>(b)] = g;
    };
    set(Vertical, {0xB3, 0xBA});
    set(Horizontal, {0xC4, 0xCD});
    set(UpperLeft, {0xC9, 0xD5, 0xD6, 0xDA});
    set(UpperRight, {0xB7, 0xB8, 0xBB, 0xBF});
    set(LowerLeft, {0xC0, 0xC8, 0xD3, 0xD4});
    set(LowerRight, {0xBC, 0xBD, 0xBE, 0xD9});
    set(TeeRight, {0xC3, 0xC6, 0xC7, 0xCC});
    set(TeeLeft, {0xB4, 0xB5, 0xB6, 0xB9});
    set(TeeDown, {0xC2, 0xCB, 0xD1, 0xD2});
    set(TeeUp, {0xC1, 0xCA, 0xCF, 0xD0});
    set(Cross, {0xC5, 0xCE, 0xD7, 0xD8});
    set(LightShade, {0xB0});
    set(MediumShade, {0xB1, 0xB2});
    set(Block, {0xDB, 0xDC, 0xDD, 0xDE, 0xDF, 0xFE});
    set(Diamond, {0x04});
    set(Bullet, {0x07, 0xF9, 0xFA});
    set(Degree, {0xF8});
    set(PlusMinus, {0xF1});
    set(LessEqual, {0xF3});
    set(GreaterEqual, {0xF2});
    set(Pi, {0xE3});
    set(Sterling, {0x9C});
    return t;
}

constexpr std::array<LineGlyph, 256> kLines = makeLines();

}  // namespace

FallbackGlyph fallbackGlyph(std::uint8_t byte) {
    return {kLines[byte], kAscii[byte]};
}

}  // namespace kavorin
