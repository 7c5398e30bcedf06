#pragma once
// The number rule: how every typed or file text becomes a number.
#include <optional>
#include <string_view>

namespace kavorin {

// The number a text reads as, in double precision. std::nullopt when the text
// is a failure (too large for double precision, or a "%" after a number that
// may not carry one); text that is no number reads as 0.
std::optional<double> parseNumber(std::string_view text);

// A value worked out in double precision, rounded once to single precision:
// std::nullopt when it is too large for single precision or no number at all.
std::optional<float> toSingle(double value);

// The number rule followed by the store into a single-precision value:
// std::nullopt also when the number is too large for single precision.
std::optional<float> parseSingle(std::string_view text);

}  // namespace kavorin
