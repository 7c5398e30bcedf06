// The number rule and the formats on any input. The first four bytes are a
// float (any bit pattern), the fifth chooses a picture, the rest is a text.
// - parseNumber reads a plain decimal ("-12.50", ".5", "7.") exactly as
//   strtod does, both for the text itself and for one made from its bytes;
// - numberText of any finite float reads back to a float whose numberText
//   is the same text, within half a unit of its seventh digit;
// - a numeric picture of any size with any float writes a field of the
//   picture's width that reads back within half a unit of its last place,
//   or marks the overflow with "%"; pictures of more than 24 positions and
//   pictures without a field are reported;
// - any text as the picture, with a float or a text item, comes through
//   without a fault the sanitizers see.
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "console/format.h"
#include "console/number_rule.h"

namespace {

using namespace kavorin;

bool isPlainDecimal(std::string_view t) {
    std::size_t i = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    bool digit = false, point = false;
    for (; i < t.size(); ++i) {
        if (t[i] >= '0' && t[i] <= '9')
            digit = true;
        else if (t[i] == '.' && !point)
            point = true;
        else
            return false;
    }
    return digit;
}

// The number rule reads 128 characters; strtod must agree on those.
void checkAgainstStrtod(std::string text) {
    text.resize(std::min<std::size_t>(text.size(), 128));
    if (!isPlainDecimal(text)) return;
    const std::optional<double> ours = parseNumber(text);
    const double theirs = std::strtod(text.c_str(), nullptr);
    // 128 digits are at most 10^128: a plain decimal never overflows.
    if (!ours || std::memcmp(&*ours, &theirs, sizeof theirs) != 0) {
        if (!(ours && *ours == 0 && theirs == 0)) std::abort();  // -0 and 0 both read as zero
    }
}

// A plain decimal of the bytes: each a digit, the point and sign chosen by choice.
std::string decimalOf(std::string_view bytes, std::uint8_t choice) {
    std::string text;
    if (choice & 1) text += '-';
    const std::size_t digits = std::min<std::size_t>(bytes.size(), 120);
    const std::size_t point = digits == 0 ? 0 : (choice >> 1) % (digits + 1);
    for (std::size_t i = 0; i < digits; ++i) {
        if (i == point && (choice & 0x80)) text += '.';
        text += static_cast<char>('0' + static_cast<std::uint8_t>(bytes[i]) % 10);
    }
    if (text.empty() || text == "-") text += '0';
    return text;
}

void checkNumberText(float f) {
    if (!std::isfinite(f)) return;
    const std::string text = numberText(f);
    const std::optional<float> back = parseSingle(text);
    if (!back) std::abort();
    if (numberText(*back) != text) std::abort();
    if (std::fabs(f) >= FLT_MIN) {
        const double error = std::fabs(static_cast<double>(*back) - static_cast<double>(f));
        // Half a unit of the seventh digit, plus the float's own rounding.
        if (error > std::fabs(static_cast<double>(f)) * 5.000001e-7 + std::fabs(*back) * 6e-8)
            std::abort();
    }
}

void checkPicture(float f, std::uint8_t choice, std::uint8_t more) {
    const int positions = choice % 27;
    const int decimals = more % 12;
    std::string picture(static_cast<std::size_t>(positions), '#');
    if (decimals > 0) picture += "." + std::string(static_cast<std::size_t>(decimals), '#');
    int failures = 0;
    const std::string out = formatUsing(picture, {f}, [&failures](Failure) { ++failures; });
    if (positions == 0 && decimals == 0) {
        if (failures != 1 || !out.empty()) std::abort();
        return;
    }
    if (positions + decimals > 24) {
        if (failures != 1 || !out.empty()) std::abort();
        return;
    }
    if (failures != 0 || out.empty()) std::abort();
    if (!std::isfinite(f)) {
        if (out[0] != '%') std::abort();
        return;
    }
    if (out[0] != '%') {
        if (out.size() != picture.size()) std::abort();
        const std::optional<double> back = parseNumber(out);
        if (!back) std::abort();
        const double unit = std::pow(10.0, -decimals);
        if (std::fabs(*back - f) > unit * 0.5000001 + std::fabs(f) * 1e-15) std::abort();
        return;
    }
    // An overflow: the whole figure after the "%", fixed or with an exponent.
    const std::optional<double> back = parseNumber(std::string_view(out).substr(1));
    if (!back) std::abort();
    const bool exponent = out.find('E') != std::string::npos;
    if (!exponent) {
        const double unit = std::pow(10.0, -decimals);
        if (std::fabs(*back - f) > unit * 0.5000001 + std::fabs(f) * 1e-15) std::abort();
    } else {
        int mantissa = positions > 1 ? positions - 1 : 0;
        if (mantissa + decimals == 0) mantissa = 1;
        // Half a unit of the last digit shown, plus the double arithmetic's own
        // rounding where that digit is the 16th or beyond.
        const double relative = 0.5000001 * std::pow(10.0, 1 - (mantissa + decimals)) + 1e-15;
        if (std::fabs(*back - f) > std::fabs(f) * relative + 1e-300) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    float f = 0;
    std::memcpy(&f, data, std::min<std::size_t>(size, sizeof f));
    const std::uint8_t choice = size > 4 ? data[4] : 0;
    const std::uint8_t more = size > 5 ? data[5] : 0;
    const std::string_view text(
        reinterpret_cast<const char*>(data) + std::min<std::size_t>(size, 6),
        size - std::min<std::size_t>(size, 6));

    // The number rule on the text; parseSingle is parseNumber stored in a float.
    const std::optional<double> number = parseNumber(text);
    const std::optional<float> single = parseSingle(text);
    if (single && (!number || static_cast<float>(*number) != *single)) std::abort();
    if (single && !std::isfinite(*single)) std::abort();
    if (!number && single) std::abort();
    checkAgainstStrtod(std::string(text));
    checkAgainstStrtod(decimalOf(text, choice));

    checkNumberText(f);
    checkPicture(f, choice, more);

    // Any picture at all, with a number, two numbers, or a text.
    formatUsing(text, {f});
    formatUsing(text, {f, -f});
    formatUsing(text, {std::string_view(text), f});
    return 0;
}
