#pragma once
// Formatted output: numbers and texts written through a picture such as
// "########.##", and the plain number text of the worksheet and settings files.
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>

#include "console/failure.h"

namespace kavorin {

// One item for formatUsing: a single-precision number or a text (CP437 bytes).
using FormatItem = std::variant<float, std::string_view>;

// The items written through the format. A format without a field, an item of
// the wrong kind for its field, or a numeric field of more than 24 positions
// is a failure reported to onFailure; the text built so far is returned.
std::string formatUsing(std::string_view format, std::initializer_list<FormatItem> items,
                        const FailureHandler& onFailure = {});

// The plain form of a number in files: 7 significant digits, no leading blank.
std::string numberText(float value);

}  // namespace kavorin
