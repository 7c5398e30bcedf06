#pragma once
// A readable test name for a case of a table: its number, then the letters
// and digits of a text that tells it apart, every other run of characters
// as one underscore ("c4_1234_50" for the case that shows "    1234.50").
#include <cctype>
#include <cstddef>
#include <string>
#include <string_view>

namespace kavorin::test {

inline std::string caseName(std::size_t index, std::string_view text) {
    std::string name = "c" + std::to_string(index);
    bool gap = true;
    for (char ch : text) {
        if (std::isalnum(static_cast<unsigned char>(ch))) {
            if (gap) name += '_';
            name += ch;
            gap = false;
        } else {
            gap = true;
        }
    }
    return name;
}

}  // namespace kavorin::test
