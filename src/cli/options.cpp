#include "cli/options.h"

#include <getopt.h>

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "cli/messages.h"

namespace kavorin {
namespace {

// What the options have said so far; the modes are checked against each
// other once all are read.
struct Reading {
    Options options;
    std::vector<Mode> modes;
};

using Take = void (*)(Reading& r, const char* value);

// One option: its name, whether it takes a value (no_argument,
// required_argument, optional_argument: the value of an optional one only
// after "="), and what it does with it.
struct OptionRow {
    const char* name;
    int argument;
    Take take;
};

std::string nonEmpty(const char* value, const char* option, const char* what) {
    if (*value == '\0') throw UsageError{std::string(option) + ": an empty " + what};
    return value;
}

const OptionRow kOptions[] = {
    // The NAME of --print is its value after "=", or else the one worksheet
    // named on the line, wherever it stands (kavorin smith --print).
    {"print", optional_argument,
     [](Reading& r, const char* name) {
         r.modes.push_back(Mode::Print);
         if (name) r.options.names.push_back(nonEmpty(name, "--print", "NAME names no worksheet"));
     }},
    {"printer", required_argument,
     [](Reading& r, const char* target) {
         r.options.printer = nonEmpty(
             target, "--printer",
             "TARGET names no printer (a device, cups:QUEUE, cups:, file:PATH or pdf:PATH)");
     }},
    {"printer-type", required_argument,
     [](Reading& r, const char* type) {
         const std::string_view t(type);
         if (t != "0" && t != "1" && t != "2")
             throw UsageError{"--printer-type: '" + shortened(t) +
                              "' is none of 0 (Epson), 1 (IBM Proprinter) and 2 (LaserJet)"};
         r.options.printerType = static_cast<float>(t[0] - '0');
     }},
    {"export", no_argument, [](Reading& r, const char*) { r.modes.push_back(Mode::Export); }},
    {"format", required_argument,
     [](Reading& r, const char* format) {
         const std::string f(format);
         if (f != "json" && f != "csv")
             throw UsageError{"--format: '" + shortened(f) + "' is neither json nor csv"};
         r.options.format = f;
     }},
    {"import", required_argument,
     [](Reading& r, const char* file) {
         r.modes.push_back(Mode::Import);
         r.options.importFile = file;
     }},
    {"output", required_argument,
     [](Reading& r, const char* name) {
         r.options.output = nonEmpty(name, "--output", "NAME names no worksheet");
     }},
    {"help", no_argument, [](Reading& r, const char*) { r.options.help = true; }},
    {"version", no_argument, [](Reading& r, const char*) { r.options.version = true; }},
};
constexpr int kOptionCount = sizeof kOptions / sizeof kOptions[0];
// getopt_long's answer for row i; below it are its own answers ('?', ':').
constexpr int kFirstRow = 256;

std::string dashed(const OptionRow& row) {
    return std::string("--") + row.name;
}

// A long option getopt_long did not take: unknown, or a prefix of several.
UsageError notTaken(std::string_view given) {
    const std::string_view typed = given.substr(0, given.find('='));
    const std::string_view prefix = typed.substr(2);
    std::vector<const OptionRow*> fits;
    for (const OptionRow& row : kOptions)
        if (std::string_view(row.name).starts_with(prefix)) fits.push_back(&row);
    if (fits.size() < 2) return UsageError{"unknown option '" + std::string(typed) + "'"};
    std::string which;
    for (std::size_t i = 0; i < fits.size(); ++i)
        which += (i == 0 ? "" : i + 1 == fits.size() ? " or " : ", ") + dashed(*fits[i]);
    return UsageError{"option '" + std::string(typed) + "' is ambiguous: " + which};
}

void checkTogether(Options& o, const std::vector<Mode>& modes) {
    for (const Mode m : modes)
        if (m != modes[0]) throw UsageError{"--print, --export and --import are one at a time"};
    if (!modes.empty()) o.mode = modes[0];
    if ((o.printer || o.printerType) && o.mode != Mode::Print)
        throw UsageError{std::string(o.printer ? "--printer" : "--printer-type") +
                         " goes with --print"};
    if (o.format && o.mode != Mode::Export) throw UsageError{"--format goes with --export"};
    if (o.output && o.mode != Mode::Import) throw UsageError{"--output goes with --import"};
    for (const std::string& name : o.names)
        if (name.empty()) throw UsageError{"an empty NAME names no worksheet"};
    switch (o.mode) {
        case Mode::Screen:
            if (o.names.size() > 1) throw UsageError{"one worksheet at a time on the screen"};
            break;
        case Mode::Print:
            if (o.names.empty()) throw UsageError{"--print needs the NAME of a worksheet"};
            if (o.names.size() > 1) throw UsageError{"--print prints one worksheet at a time"};
            break;
        case Mode::Export:
            if (o.names.empty()) throw UsageError{"--export needs the NAME of a worksheet"};
            break;
        case Mode::Import:
            if (!o.output) throw UsageError{"--import needs --output NAME"};
            if (!o.names.empty()) throw UsageError{"unexpected argument '" + o.names[0] + "'"};
            break;
    }
}

}  // namespace

Options parseOptions(int argc, char** argv) {
    option longOptions[kOptionCount + 1] = {};
    for (int i = 0; i < kOptionCount; ++i)
        longOptions[i] = {kOptions[i].name, kOptions[i].argument, nullptr, kFirstRow + i};
    Reading r;
    std::array<int, kOptionCount> given{};
    optind = 0;  // a fresh scan, also when called again (tests)
    opterr = 0;  // the messages are ours
    for (;;) {
        const int c = getopt_long(argc, argv, ":", longOptions, nullptr);
        if (c == -1) break;
        if (c >= kFirstRow) {
            const OptionRow& row = kOptions[c - kFirstRow];
            // An option with a value, given twice: which of the two was meant?
            if (++given[static_cast<std::size_t>(c - kFirstRow)] > 1 && row.argument != no_argument)
                throw UsageError{"option '" + dashed(row) + "' is given more than once"};
            row.take(r, optarg);
            continue;
        }
        // After a long option getopt_long has moved past it; a short one
        // may be one letter of several in a word.
        const std::string given = argv[std::min(std::max(optind - 1, 1), argc - 1)];
        if (c == ':' && optopt >= kFirstRow)
            throw UsageError{"option '" + dashed(kOptions[optopt - kFirstRow]) +
                             "' needs an argument"};
        if (optopt >= kFirstRow)
            throw UsageError{"option '" + dashed(kOptions[optopt - kFirstRow]) +
                             "' doesn't allow an argument"};
        if (optopt == 0 && given.starts_with("--")) throw notTaken(given);
        throw UsageError{"unknown option '-" + std::string(1, static_cast<char>(optopt)) + "'"};
    }
    for (int i = optind; i < argc; ++i) r.options.names.emplace_back(argv[i]);
    if (r.options.help || r.options.version) {
        if (!r.options.names.empty())
            throw UsageError{"unexpected argument '" + r.options.names[0] + "'"};
        return r.options;
    }
    checkTogether(r.options, r.modes);
    return r.options;
}

}  // namespace kavorin
