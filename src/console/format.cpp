// Formatted output. Every figure is rounded on the exact decimal expansion of
// its single-precision value, halves away from zero. The standard conversions
// round exactly too, but send exact halves to the even digit; an exact half is
// rare and easy to recognise from the float's bits, so it is found first and
// nudged away from zero before the conversion rounds it.
#include "console/format.h"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

namespace kavorin {
namespace {

constexpr int kMaxNumericPositions = 24;

// Whether |f| * 10^q has a fractional part of exactly one half. With
// |f| = m * 2^e and m odd, |f| * 10^q = m * 5^q * 2^(e+q); that is an odd
// number of halves only when e + q == -1 and, for q < 0, 5^-q divides m.
bool isDecimalHalf(float f, int q) {
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(f) & 0x7FFF'FFFFu;
    if (bits == 0 || bits >= 0x7F80'0000u) return false;
    const int biased = static_cast<int>(bits >> 23);
    std::uint32_t m = bits & 0x7F'FFFFu;
    int e = -149;
    if (biased != 0) {
        m |= 0x80'0000u;
        e = biased - 150;
    }
    const int zeros = std::countr_zero(m);
    m >>= zeros;
    e += zeros;
    if (e + q != -1) return false;
    if (q >= 0) return true;
    std::uint32_t five = 1;
    for (int i = 0; i < -q; ++i) {
        five *= 5;
        if (five > m) return false;
    }
    return m % five == 0;
}

// A magnitude that the conversion may round as round-half-away: an exact
// half is moved to the next double up, which the conversion then rounds up.
double awayFromHalf(float magnitude, int q) {
    const double d = magnitude;
    return isDecimalHalf(magnitude, q) ? std::nextafter(d, std::numeric_limits<double>::infinity())
                                       : d;
}

// A float magnitude with d decimals needs at most 39 + 1 + d characters.
using Digits = std::array<char, 128>;

// The magnitude rounded to `decimals` places, as "1234.50" or "0" (no point
// when decimals is 0). Returns the length written into buf.
std::size_t roundFixed(float magnitude, int decimals, Digits& buf) {
    const double v = awayFromHalf(magnitude, decimals);
    const auto r =
        std::to_chars(buf.data(), buf.data() + buf.size(), v, std::chars_format::fixed, decimals);
    return static_cast<std::size_t>(r.ptr - buf.data());
}

// The magnitude (not zero) rounded to `significant` digits. Writes the digits,
// without point or exponent, into digits and returns the decimal exponent of
// the first digit.
int roundSignificant(float magnitude, int significant, Digits& digits) {
    Digits buf;
    const double v = magnitude;
    auto r = std::to_chars(buf.data(), buf.data() + buf.size(), v, std::chars_format::scientific,
                           significant - 1);
    auto exponentOf = [&](const char* end) {
        const char* e = buf.data();
        while (*e != 'e') ++e;
        ++e;
        if (*e == '+') ++e;
        int exponent = 0;
        std::from_chars(e, end, exponent);
        return exponent;
    };
    int exponent = exponentOf(r.ptr);
    // A rounding that carried into a new first digit (9.9999995 -> 1.000000E+01)
    // shifts the exponent by one; at the shifted place the value cannot be an
    // exact half, and at the original place an exact half has already gone up.
    if (isDecimalHalf(magnitude, significant - 1 - exponent)) {
        const double up = std::nextafter(v, std::numeric_limits<double>::infinity());
        r = std::to_chars(buf.data(), buf.data() + buf.size(), up, std::chars_format::scientific,
                          significant - 1);
        exponent = exponentOf(r.ptr);
    }
    digits[0] = buf[0];
    for (int i = 1; i < significant; ++i) digits[static_cast<std::size_t>(i)] = buf[i + 1];
    return exponent;
}

void appendExponent(std::string& out, int exponent) {
    out += 'E';
    out += exponent < 0 ? '-' : '+';
    const int magnitude = exponent < 0 ? -exponent : exponent;
    if (magnitude < 10) out += '0';
    std::array<char, 8> buf;
    const auto r = std::to_chars(buf.data(), buf.data() + buf.size(), magnitude);
    out.append(buf.data(), r.ptr);
}

struct Field {
    enum class Kind { None, Numeric, FixedText, WholeText };
    Kind kind = Kind::None;
    std::size_t begin = 0;  // where the field starts in the format
    std::size_t end = 0;    // one past its last character
    int integerPositions = 0;
    int decimals = 0;
    std::size_t width = 0;  // of a fixed-width text field
};

// The first field at or after pos; Kind::None with begin at the end of the
// format when there is none.
Field nextField(std::string_view format, std::size_t pos) {
    const std::size_t n = format.size();
    auto countHashes = [&](std::size_t i) {
        std::size_t j = i;
        while (j < n && format[j] == '#') ++j;
        return j - i;
    };
    for (std::size_t i = pos; i < n; ++i) {
        const char c = format[i];
        const bool pointField = c == '.' && i + 1 < n && format[i + 1] == '#';
        if (c == '#' || pointField) {
            Field f{Field::Kind::Numeric, i, i};
            const std::size_t integer = countHashes(i);
            std::size_t j = i + integer;
            f.integerPositions = static_cast<int>(integer);
            // "." belongs to the field only when decimals follow it.
            if (j + 1 < n && format[j] == '.' && format[j + 1] == '#') {
                const std::size_t decimals = countHashes(j + 1);
                f.decimals = static_cast<int>(decimals);
                j += 1 + decimals;
            }
            f.end = j;
            return f;
        }
        if (c == '\\') {
            std::size_t j = i + 1;
            while (j < n && format[j] == ' ') ++j;
            if (j < n && format[j] == '\\') {
                Field f{Field::Kind::FixedText, i, j + 1};
                f.width = j + 1 - i;
                return f;
            }
            continue;  // a backslash that opens no field is literal
        }
        if (c == '&') return Field{Field::Kind::WholeText, i, i + 1};
    }
    return Field{Field::Kind::None, n, n};
}

void writeNumber(std::string& out, float value, int positions, int decimals) {
    const bool negative = value < 0;
    const float magnitude = std::fabs(value);
    if (!std::isfinite(value)) {
        // No stored amount is ever infinite or NaN; show one as an overflow.
        out += '%';
        if (negative) out += '-';
        out += std::isnan(value) ? "NAN" : "INF";
        return;
    }

    Digits buf;
    const std::size_t length = roundFixed(magnitude, decimals, buf);
    const std::string_view rounded(buf.data(), length);
    std::size_t k = decimals > 0 ? rounded.find('.') : rounded.size();
    const std::string_view integerDigits = rounded.substr(0, k);
    if (integerDigits == "0") k = 0;
    const std::string_view fraction = decimals > 0 ? rounded.substr(rounded.find('.')) : "";
    const int needed = static_cast<int>(k) + (negative ? 1 : 0);

    if (needed <= positions) {
        int blanks = positions - needed;
        const bool leadingZero = k == 0 && blanks > 0;
        if (leadingZero) --blanks;
        out.append(static_cast<std::size_t>(blanks), ' ');
        if (negative) out += '-';
        if (leadingZero) out += '0';
        if (k > 0) out += integerDigits;
        out += fraction;
        return;
    }

    out += '%';
    if (needed - positions <= 4) {
        if (negative) out += '-';
        if (k > 0) out += integerDigits;
        out += fraction;
        return;
    }

    // Exponent form: p - 1 mantissa digits before the point, the field's
    // decimals after it. A one-position field without decimals would have no
    // digit at all; it keeps one.
    int mantissaIntegers = positions > 1 ? positions - 1 : 0;
    if (mantissaIntegers + decimals == 0) mantissaIntegers = 1;
    const int significant = mantissaIntegers + decimals;
    Digits digits;
    const int first = roundSignificant(magnitude, significant, digits);
    out += negative ? '-' : ' ';
    out.append(digits.data(), static_cast<std::size_t>(mantissaIntegers));
    if (decimals > 0) {
        out += '.';
        out.append(digits.data() + mantissaIntegers, static_cast<std::size_t>(decimals));
    }
    appendExponent(out, first - mantissaIntegers + 1);
}

void writeFixedText(std::string& out, std::string_view text, std::size_t width) {
    if (text.size() >= width) {
        out += text.substr(0, width);
    } else {
        out += text;
        out.append(width - text.size(), ' ');
    }
}

// Writes one item through its field; false when the item cannot go there.
bool writeItem(std::string& out, const Field& field, const FormatItem& item) {
    switch (field.kind) {
        case Field::Kind::Numeric: {
            const float* number = std::get_if<float>(&item);
            if (number == nullptr) return false;
            if (field.integerPositions + field.decimals > kMaxNumericPositions) return false;
            writeNumber(out, *number, field.integerPositions, field.decimals);
            return true;
        }
        case Field::Kind::FixedText: {
            const std::string_view* text = std::get_if<std::string_view>(&item);
            if (text == nullptr) return false;
            writeFixedText(out, *text, field.width);
            return true;
        }
        case Field::Kind::WholeText: {
            const std::string_view* text = std::get_if<std::string_view>(&item);
            if (text == nullptr) return false;
            out += *text;
            return true;
        }
        case Field::Kind::None:
            break;
    }
    return false;
}

}  // namespace

std::string formatUsing(std::string_view format, std::initializer_list<FormatItem> items,
                        const FailureHandler& onFailure) {
    auto fail = [&] {
        if (onFailure) onFailure(Failure::IllegalCall);
    };
    std::string out;
    const Field firstField = nextField(format, 0);
    if (firstField.kind == Field::Kind::None) {
        fail();
        return out;
    }

    std::size_t pos = 0;
    for (const FormatItem& item : items) {
        Field field = pos == 0 ? firstField : nextField(format, pos);
        if (field.kind == Field::Kind::None) {
            // Past the last field: the rest is literal, then the format
            // starts over for the next item.
            out += format.substr(pos);
            pos = 0;
            field = firstField;
        }
        out += format.substr(pos, field.begin - pos);
        if (!writeItem(out, field, item)) {
            fail();
            return out;
        }
        pos = field.end;
    }
    const Field field = pos == 0 ? firstField : nextField(format, pos);
    out += format.substr(pos, field.begin - pos);
    return out;
}

std::string numberText(float value) {
    std::string out;
    if (value == 0) {
        out = "0";
        return out;
    }
    if (value < 0) out += '-';
    if (!std::isfinite(value)) {
        out += std::isnan(value) ? "NAN" : "INF";
        return out;
    }

    Digits digits;
    const int first = roundSignificant(std::fabs(value), 7, digits);
    int n = 7;
    while (n > 1 && digits[static_cast<std::size_t>(n - 1)] == '0') --n;
    const int last = first - n + 1;  // the power of ten of the last digit
    const char* d = digits.data();

    if (last >= -7 && last <= 7 && n + last <= 7) {
        if (n + last <= 0) {
            out += '.';
            out.append(static_cast<std::size_t>(-(n + last)), '0');
            out.append(d, static_cast<std::size_t>(n));
        } else if (last >= 0) {
            out.append(d, static_cast<std::size_t>(n));
            out.append(static_cast<std::size_t>(last), '0');
        } else {
            out.append(d, static_cast<std::size_t>(n + last));
            out += '.';
            out.append(d + n + last, static_cast<std::size_t>(-last));
        }
        return out;
    }

    out += d[0];
    if (n > 1) {
        out += '.';
        out.append(d + 1, static_cast<std::size_t>(n - 1));
    }
    appendExponent(out, first);
    return out;
}

}  // namespace kavorin
