#pragma once
// Code page 437: the character set of every screen, file and printer text.
// The program's own texts are written as UTF-8 literals with the _cp suffix
// ("◄1► FUNDS"_cp) and become CP437 bytes at compile time; a character that
// has no CP437 form does not compile.
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kavorin {

// The Unicode character shown for each CP437 byte, the glyphs of the control
// bytes 0x01..0x1F and 0x7F included (byte 0 shows as a blank).
inline constexpr std::array<char32_t, 256> kCp437Glyphs = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9, 0x2642,
    0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC, 0x0020, 0x0021, 0x0022, 0x0023,
    0x0024, 0x0025, 0x0026, 0x0027, 0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037, 0x0038, 0x0039, 0x003A, 0x003B,
    0x003C, 0x003D, 0x003E, 0x003F, 0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F, 0x0050, 0x0051, 0x0052, 0x0053,
    0x0054, 0x0055, 0x0056, 0x0057, 0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067, 0x0068, 0x0069, 0x006A, 0x006B,
    0x006C, 0x006D, 0x006E, 0x006F, 0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302, 0x00C7, 0x00FC, 0x00E9, 0x00E2,
    0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2,
    0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566,
    0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0,
    0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A,
    0x207F, 0x00B2, 0x25A0, 0x00A0,
};

constexpr char32_t cp437ToUnicode(unsigned char byte) {
    return kCp437Glyphs[byte];
}

// The CP437 byte for a Unicode character, if there is one. ASCII, control
// characters included, stands for itself; the other glyphs are looked up.
constexpr std::optional<unsigned char> unicodeToCp437(char32_t ch) {
    if (ch < 0x80) return static_cast<unsigned char>(ch);
    for (int b = 1; b < 256; ++b) {
        if (b >= 0x20 && b < 0x7F) continue;
        if (kCp437Glyphs[static_cast<std::size_t>(b)] == ch) return static_cast<unsigned char>(b);
    }
    return std::nullopt;
}

// The letters that code page 437 has in both cases, as its own pairs
// (upper, lower): Ç ç, Ü ü, É é, Ä ä, Å å, Æ æ, Ö ö, Ñ ñ, Σ σ, Φ φ. The
// accented letters it has in one case only (â, à, ß, ...) have no partner.
inline constexpr std::array<std::array<unsigned char, 2>, 10> kCp437CasePairs = {{
    {0x80, 0x87},
    {0x9A, 0x81},
    {0x90, 0x82},
    {0x8E, 0x84},
    {0x8F, 0x86},
    {0x92, 0x91},
    {0x99, 0x94},
    {0xA5, 0xA4},
    {0xE4, 0xE5},
    {0xE8, 0xED},
}};

// A CP437 byte in lower case: A-Z and the upper halves of the pairs above
// become their partners; every other byte stays as it is.
constexpr unsigned char cp437Lower(unsigned char byte) {
    if (byte >= 'A' && byte <= 'Z') return static_cast<unsigned char>(byte - 'A' + 'a');
    for (const auto& pair : kCp437CasePairs)
        if (pair[0] == byte) return pair[1];
    return byte;
}

// CP437 bytes to UTF-8, every byte as its glyph (for reading tests and dumps).
std::string cp437ToUtf8(std::string_view bytes);
// One Unicode character as UTF-8.
std::string utf8Encode(char32_t ch);

namespace detail {

template <std::size_t N>
struct Utf8Literal {
    char data[N]{};
    consteval Utf8Literal(const char (&s)[N]) {
        for (std::size_t i = 0; i < N; ++i) data[i] = s[i];
    }
};

template <std::size_t N>
struct Cp437Bytes {
    char data[N]{};
    std::size_t size = 0;
    constexpr std::string_view view() const { return {data, size}; }
};

// A throw in a consteval function is how a bad character stops the build.
template <std::size_t N>
consteval Cp437Bytes<N> toCp437(const Utf8Literal<N>& lit) {
    Cp437Bytes<N> out;
    std::size_t i = 0;
    while (i + 1 < N) {  // the last byte is the terminating NUL
        auto b = static_cast<unsigned char>(lit.data[i]);
        char32_t ch = 0;
        int more = 0;
        if (b < 0x80) {
            ch = b;
        } else if ((b & 0xE0) == 0xC0) {
            ch = b & 0x1F;
            more = 1;
        } else if ((b & 0xF0) == 0xE0) {
            ch = b & 0x0F;
            more = 2;
        } else if ((b & 0xF8) == 0xF0) {
            ch = b & 0x07;
            more = 3;
        } else
            throw "invalid UTF-8 in a program text";
        ++i;
        for (int k = 0; k < more; ++k, ++i) {
            if (i + 1 >= N) throw "invalid UTF-8 in a program text";
            ch = (ch << 6) | (static_cast<unsigned char>(lit.data[i]) & 0x3F);
        }
        auto byte = unicodeToCp437(ch);
        if (!byte) throw "a program text holds a character that code page 437 does not have";
        out.data[out.size++] = static_cast<char>(*byte);
    }
    return out;
}

template <Utf8Literal S>
inline constexpr auto kCp437Literal = toCp437(S);

}  // namespace detail

// "text"_cp: the CP437 bytes of a UTF-8 literal, with static storage.
template <detail::Utf8Literal S>
constexpr std::string_view operator""_cp() {
    return detail::kCp437Literal<S>.view();
}

}  // namespace kavorin
