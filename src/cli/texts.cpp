/*
 * Converts between code page 437 and UTF-8 one character at a time. decodeUtf8 is the shared step:
 * it moves the caller's index on, so the loops around it have no increment. utf8ToCp437 is all or
 * nothing and stops at the first character it cannot convert.
 */
#include "cli/texts.h"

#include <cstdio>

#include "console/cp437.h"

namespace kavorin {

std::string worksheetTextToUtf8(std::string_view cp437) {
    std::string out;
    out.reserve(cp437.size());
    for (char c : cp437) out += utf8Encode(cp437ToUnicode(static_cast<unsigned char>(c)));
    return out;
}

std::optional<char32_t> decodeUtf8(std::string_view s, std::size_t& i) {
    // The lead byte is read unchecked, so i must be below s.size().
    const auto lead = static_cast<unsigned char>(s[i++]);
    if (lead < 0x80) return lead;
    int more = 0;
    char32_t ch = 0, least = 0;
    if ((lead & 0xE0) == 0xC0) {
        more = 1, ch = lead & 0x1F, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        more = 2, ch = lead & 0x0F, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        more = 3, ch = lead & 0x07, least = 0x10000;
    } else {
        return std::nullopt;
    }
    for (int k = 0; k < more; ++k, ++i) {
        if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return std::nullopt;
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        ch = (ch << 6) | (static_cast<unsigned char>(s[i]) & 0x3F);
    }
    // least is the smallest value that needs this length: C0 80 decodes to 0, below 0x80, and is
    // refused as overlong.
    if (ch < least || ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF)) return std::nullopt;
    return ch;
}

std::optional<std::string> utf8ToCp437(std::string_view utf8, std::string* problem) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const std::optional<char32_t> ch = decodeUtf8(utf8, i);
        if (!ch) {
            if (problem) *problem = "it is not UTF-8";
            return std::nullopt;
        }
        const std::optional<unsigned char> byte = unicodeToCp437(*ch);
        if (!byte) {
            if (problem) {
                char code[16];
                std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(*ch));
                *problem = "the character " + utf8Encode(*ch) + " (" + code +
                           ") has no code page 437 form";
            }
            return std::nullopt;
        }
        out += static_cast<char>(*byte);
    }
    return out;
}

}  // namespace kavorin
