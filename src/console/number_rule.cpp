// The number rule. A decimal number is gathered into a clean digit string and
// converted once, so its value is the correctly rounded double of what was
// typed; "&H" and "&O" integers are converted the same way from hex digits.
#include "console/number_rule.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <string>

namespace kavorin {
namespace {

constexpr std::size_t kCountedCharacters = 128;

// Typed layout that never changes a decimal number: "1 500" is 1500.
bool isIgnored(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isOctalDigit(char c) {
    return c >= '0' && c <= '7';
}
bool isHexDigit(char c) {
    return isDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// What may stand right after a number: "#" and "!" are taken and mean
// nothing; "%" asks for an integer in -32768..32767 and fails otherwise.
std::optional<double> applySuffix(double value, char suffix, bool integerWritten) {
    if (suffix != '%') return value;
    if (!integerWritten || value < -32768 || value > 32767) return std::nullopt;
    return value;
}

// "&H1F" or "&O17" / "&17", text starting after the "&". Blanks end these.
std::optional<double> parseRadix(std::string_view text) {
    bool hex = false;
    std::size_t i = 0;
    if (!text.empty() && (text[0] == 'H' || text[0] == 'h')) {
        hex = true;
        i = 1;
    } else if (!text.empty() && (text[0] == 'O' || text[0] == 'o')) {
        i = 1;
    } else if (text.empty() || !isDigit(text[0])) {
        return 0.0;  // a lone "&" is no number
    }
    const std::size_t start = i;
    while (i < text.size() && (hex ? isHexDigit(text[i]) : isOctalDigit(text[i]))) ++i;
    if (i == start) return 0.0;
    const std::string_view digits = text.substr(start, i - start);

    // Octal digits become hex digits, four of them (12 bits) to three, so
    // both go through one exact conversion.
    std::string hexDigits;
    if (hex) {
        hexDigits = digits;
    } else {
        static constexpr char kHex[] = "0123456789ABCDEF";
        const std::size_t pad = (4 - digits.size() % 4) % 4;
        const std::string padded = std::string(pad, '0') + std::string(digits);
        for (std::size_t g = 0; g < padded.size(); g += 4) {
            unsigned bits = 0;
            for (std::size_t j = 0; j < 4; ++j) bits = bits * 8 + unsigned(padded[g + j] - '0');
            hexDigits += kHex[(bits >> 8) & 0xF];
            hexDigits += kHex[(bits >> 4) & 0xF];
            hexDigits += kHex[bits & 0xF];
        }
    }
    double value = 0;
    std::from_chars(hexDigits.data(), hexDigits.data() + hexDigits.size(), value,
                    std::chars_format::hex);
    const char next = i < text.size() ? text[i] : '\0';
    return applySuffix(value, next, true);
}

}  // namespace

std::optional<double> parseNumber(std::string_view text) {
    const std::size_t start = text.find_first_not_of(' ');
    if (start == std::string_view::npos) return 0.0;
    text = text.substr(start, kCountedCharacters);
    if (text[0] == '&') return parseRadix(text.substr(1));

    const std::size_t n = text.size();
    std::size_t i = 0;
    auto skipIgnored = [&] {
        while (i < n && isIgnored(text[i])) ++i;
    };

    skipIgnored();
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }

    std::string digits;  // the significant digits, leading zeros dropped
    int fractionDigits = 0;
    bool point = false;
    bool anyDigit = false;
    for (;; ++i) {
        skipIgnored();
        if (i >= n) break;
        const char c = text[i];
        if (isDigit(c)) {
            anyDigit = true;
            if (!(digits.empty() && c == '0')) digits += c;
            if (point) ++fractionDigits;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    // A sign or a point without any digit is no number.
    if (!anyDigit) return 0.0;

    // The exponent counts only when at least one digit follows its letter.
    bool exponentWritten = false;
    long exponent = 0;
    if (i < n && (text[i] == 'E' || text[i] == 'e' || text[i] == 'D' || text[i] == 'd')) {
        const std::size_t letter = i;
        ++i;
        skipIgnored();
        bool exponentNegative = false;
        if (i < n && (text[i] == '+' || text[i] == '-')) {
            exponentNegative = text[i] == '-';
            ++i;
        }
        for (;; ++i) {
            skipIgnored();
            if (i >= n || !isDigit(text[i])) break;
            exponentWritten = true;
            // No 128-character mantissa brings an exponent this large back in range.
            if (exponent < 100000) exponent = exponent * 10 + (text[i] - '0');
        }
        if (exponentNegative) exponent = -exponent;
        if (!exponentWritten) i = letter;
    }
    const char next = i < n ? text[i] : '\0';

    double value = 0;
    if (!digits.empty()) {
        const long scale = exponent - fractionDigits;
        const long magnitude = static_cast<long>(digits.size()) + scale;  // about log10
        std::array<char, 24> tail;
        const auto r = std::to_chars(tail.data(), tail.data() + tail.size(), scale);
        digits += 'e';
        digits.append(tail.data(), r.ptr);
        const auto parsed = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        if (parsed.ec == std::errc::result_out_of_range) {
            // Too small reads as 0; too large is a failure.
            if (magnitude > 0) return std::nullopt;
            value = 0;
        }
        if (negative) value = -value;
    }
    return applySuffix(value, next, !point && !exponentWritten);
}

std::optional<float> toSingle(double value) {
    // From here on a double rounds to single-precision infinity.
    constexpr double kSingleOverflow = 0x1.ffffffp127;
    if (!std::isfinite(value) || std::fabs(value) >= kSingleOverflow) return std::nullopt;
    return static_cast<float>(value);
}

std::optional<float> parseSingle(std::string_view text) {
    const std::optional<double> value = parseNumber(text);
    if (!value) return std::nullopt;
    return toSingle(*value);
}

}  // namespace kavorin
