#pragma once
// The options of the command line, read by getopt_long's own rules: a long
// option may be shortened to any prefix that fits no other, a value follows
// as the next word or after "=", and "--" ends the options.
#include <optional>
#include <string>
#include <vector>

namespace kavorin {

enum class Mode { Screen, Print, Export, Import };

struct Options {
    Mode mode = Mode::Screen;
    bool help = false;
    bool version = false;
    std::vector<std::string> names;  // the worksheets, in the order given
    std::optional<std::string> printer;
    std::optional<float> printerType;
    std::optional<std::string> format;
    std::optional<std::string> importFile;
    std::optional<std::string> output;
};

// A command line that is wrong; message is the one line that says why.
struct UsageError {
    std::string message;
};

// The options of argv, checked against each other; throws UsageError.
Options parseOptions(int argc, char** argv);

}  // namespace kavorin
