#pragma once
// A key as the PC keyboard delivers it: either a code page 437 character, or
// no character (code 0) and the key's scan code.
#include <cstdint>

namespace kavorin {

struct Key {
    std::uint8_t ch = 0;    // the character, 0 for an extended key
    std::uint8_t scan = 0;  // the scan code of an extended key

    static constexpr Key character(std::uint8_t c) { return Key{c, 0}; }
    static constexpr Key extended(std::uint8_t s) { return Key{0, s}; }
    constexpr bool isExtended() const { return ch == 0; }
    friend constexpr bool operator==(Key, Key) = default;
};

// Scan codes of the keys without a character.
namespace scan {
inline constexpr std::uint8_t Up = 72, Down = 80, Left = 75, Right = 77;
inline constexpr std::uint8_t Home = 71, End = 79, PgUp = 73, PgDn = 81;
inline constexpr std::uint8_t Ins = 82, Del = 83;
inline constexpr std::uint8_t F1 = 59, F10 = 68, F11 = 133, F12 = 134;
inline constexpr std::uint8_t CtrlLeft = 115, CtrlRight = 116, CtrlEnd = 117, CtrlHome = 119;
inline constexpr std::uint8_t CtrlPgUp = 132, CtrlPgDn = 118;
inline constexpr std::uint8_t NullChar = 3;  // Ctrl-@ on the PC

constexpr std::uint8_t function(int n) {  // F1..F12
    return n <= 10 ? static_cast<std::uint8_t>(F1 + n - 1)
                   : static_cast<std::uint8_t>(F11 + n - 11);
}
constexpr bool isFunctionKey(std::uint8_t s) {
    return (s >= F1 && s <= F10) || s == F11 || s == F12;
}

// Alt plus a letter, numbered as the PC keyboard numbers them: the rows
// QWERTYUIOP (16..25), ASDFGHJKL (30..38), ZXCVBNM (44..50).
constexpr std::uint8_t altLetter(char letter) {
    constexpr const char* rows = "QWERTYUIOP\0\0\0\0ASDFGHJKL\0\0\0\0\0ZXCVBNM";
    char up = (letter >= 'a' && letter <= 'z') ? static_cast<char>(letter - 'a' + 'A') : letter;
    for (int i = 0; i < 35; ++i)
        if (rows[i] == up) return static_cast<std::uint8_t>(16 + i);
    return 0;
}
}  // namespace scan

}  // namespace kavorin
