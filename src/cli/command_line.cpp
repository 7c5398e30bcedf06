#include "cli/command_line.h"

#include <getopt.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "cli/headless.h"
#include "cli/texts.h"
#include "cli/worksheet_json.h"
#include "core/calculation.h"
#include "core/context.h"
#include "core/recovery.h"
#include "files/file_names.h"
#include "files/text_file.h"
#include "files/worksheet_file.h"
#include "reports/print_menu.h"
#include "reports/printer_channel.h"
#include "reports/printer_port.h"
#include "reports/report_pages.h"

#ifndef KAVORIN_VERSION
#define KAVORIN_VERSION "unknown"
#endif

namespace kavorin {
namespace {

constexpr const char* kUsage =
    "Usage: kavorin [NAME]\n"
    "       kavorin --print NAME [--printer TARGET] [--printer-type N]\n"
    "       kavorin --export [--format json|csv] NAME...\n"
    "       kavorin --import FILE.json --output NAME\n"
    "       kavorin --help | --version\n"
    "\n"
    "A home-loan qualification worksheet on an 80x25 text screen. Without\n"
    "options it starts the screen in the current directory; with NAME it opens\n"
    "the worksheet NAME.kvr at the main worksheet screen. A NAME that ends in\n"
    ".kvr is taken as it is; names are matched without regard to case.\n"
    "\n"
    "  --print NAME         print the three report pages of a saved worksheet\n"
    "  --printer TARGET     where they go: a device (/dev/...), cups:QUEUE, cups:,\n"
    "                       file:PATH or pdf:PATH; default: KAVORIN_PRINTER, else\n"
    "                       /dev/lp0, else the CUPS default queue\n"
    "  --printer-type N     0 Epson, 1 IBM Proprinter, 2 LaserJet;\n"
    "                       default: the printer type of kavorin.ini\n"
    "  --export NAME...     every item and figure of each worksheet on standard output\n"
    "  --format json|csv    how --export writes them (default json)\n"
    "  --import FILE.json   a worksheet from a JSON object like --export writes\n"
    "                       (- reads standard input)\n"
    "  --output NAME        the worksheet --import writes; an existing one is replaced\n"
    "  --help               show this help and exit\n"
    "  --version            show the version and exit\n"
    "\n"
    "Environment: KAVORIN_PRINTER (the default printer), NO_COLOR (a monochrome\n"
    "screen). Exit status: 0 done, 1 failed, 2 wrong usage. See kavorin(1).\n";

constexpr const char* kExtension = ".kvr";

enum class Mode { Screen, Print, Export, Import };

struct Options {
    Mode mode = Mode::Screen;
    bool help = false;
    bool version = false;
    std::vector<std::string> names;
    std::optional<std::string> printer;
    std::optional<float> printerType;
    std::optional<std::string> format;
    std::optional<std::string> importFile;
    std::optional<std::string> output;
};

struct UsageError {
    std::string message;
};

void say(const std::string& message) {
    std::fprintf(stderr, "kavorin: %s\n", message.c_str());
}

int usageError(const std::string& message) {
    say(message);
    std::fputs("Try 'kavorin --help' for more information.\n", stderr);
    return 2;
}

std::optional<float> parsePrinterType(const char* text) {
    char* end = nullptr;
    const float value = std::strtof(text, &end);
    if (end == text || *end != '\0' || !std::isfinite(value)) return std::nullopt;
    return value;
}

Options parseOptions(int argc, char** argv) {
    enum : int {
        kPrint = 256,
        kPrinter,
        kPrinterType,
        kExport,
        kFormat,
        kImport,
        kOutput,
        kHelp,
        kVersion
    };
    static const option kLong[] = {
        {"print", no_argument, nullptr, kPrint},
        {"printer", required_argument, nullptr, kPrinter},
        {"printer-type", required_argument, nullptr, kPrinterType},
        {"export", no_argument, nullptr, kExport},
        {"format", required_argument, nullptr, kFormat},
        {"import", required_argument, nullptr, kImport},
        {"output", required_argument, nullptr, kOutput},
        {"help", no_argument, nullptr, kHelp},
        {"version", no_argument, nullptr, kVersion},
        {nullptr, 0, nullptr, 0},
    };
    Options o;
    std::vector<Mode> modes;
    optind = 0;  // a fresh scan, also when called again (tests)
    opterr = 0;  // the messages are ours
    for (;;) {
        const int c = getopt_long(argc, argv, ":", kLong, nullptr);
        if (c == -1) break;
        // After an error the option at fault is the last one taken.
        const std::string given = argv[std::clamp(optind - 1, 1, argc - 1)];
        switch (c) {
            case kPrint:
                modes.push_back(Mode::Print);
                break;
            case kExport:
                modes.push_back(Mode::Export);
                break;
            case kImport:
                modes.push_back(Mode::Import);
                o.importFile = optarg;
                break;
            case kPrinter:
                o.printer = optarg;
                break;
            case kPrinterType:
                o.printerType = parsePrinterType(optarg);
                if (!o.printerType)
                    throw UsageError{"--printer-type: '" + std::string(optarg) +
                                     "' is not a number (0 Epson, 1 IBM Proprinter, 2 LaserJet)"};
                break;
            case kFormat:
                o.format = optarg;
                if (*o.format != "json" && *o.format != "csv")
                    throw UsageError{"--format: '" + *o.format + "' is neither json nor csv"};
                break;
            case kOutput:
                o.output = optarg;
                break;
            case kHelp:
                o.help = true;
                break;
            case kVersion:
                o.version = true;
                break;
            case ':':
                throw UsageError{"option '" + given.substr(0, given.find('=')) +
                                 "' needs an argument"};
            default:
                if (given.rfind("--", 0) == 0)
                    throw UsageError{"unknown option '" + given.substr(0, given.find('=')) + "'"};
                throw UsageError{"unknown option '-" + std::string(1, static_cast<char>(optopt)) +
                                 "'"};
        }
    }
    for (int i = optind; i < argc; ++i) o.names.emplace_back(argv[i]);
    if (o.help || o.version) return o;

    if (modes.size() > 1)
        for (std::size_t i = 1; i < modes.size(); ++i)
            if (modes[i] != modes[0])
                throw UsageError{"--print, --export and --import are one at a time"};
    if (!modes.empty()) o.mode = modes[0];
    if ((o.printer || o.printerType) && o.mode != Mode::Print)
        throw UsageError{std::string(o.printer ? "--printer" : "--printer-type") +
                         " goes with --print"};
    if (o.format && o.mode != Mode::Export) throw UsageError{"--format goes with --export"};
    if (o.output && o.mode != Mode::Import) throw UsageError{"--output goes with --import"};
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
    return o;
}

// The worksheet file a NAME of the command line stands for, as the program's
// CP437 name: ".kvr" added as the file menu adds it, unless NAME ends in it.
std::optional<std::string> worksheetFileName(const std::string& name, std::string& error) {
    std::string problem;
    std::optional<std::string> cp437 = utf8ToCp437(name, &problem);
    if (!cp437) {
        error = name + ": not a name the program can use: " + problem;
        return std::nullopt;
    }
    const std::size_t n = cp437->size();
    const bool hasExtension =
        n >= 4 && sameNameIgnoringCase(std::string_view(*cp437).substr(n - 4), kExtension);
    if (!hasExtension) *cp437 += kExtension;
    return cp437;
}

// The file's name for messages: as the file system spells it.
std::string shown(const std::string& cp437Name) {
    return fileSystemName(cp437Name);
}

std::optional<std::filesystem::path> currentDirectory() {
    std::error_code error;
    std::filesystem::path directory = std::filesystem::current_path(error);
    if (error) {
        say("cannot work in the current directory: " + error.message());
        return std::nullopt;
    }
    return directory;
}

// Reads the worksheet NAME stands for; a message and std::nullopt when it
// is not there or does not read cleanly.
std::optional<Worksheet> readNamedWorksheet(const std::filesystem::path& directory,
                                            const std::string& name, std::string* fileName) {
    std::string error;
    const std::optional<std::string> file = worksheetFileName(name, error);
    if (!file) {
        say(error);
        return std::nullopt;
    }
    if (fileName) *fileName = shown(*file);
    std::vector<Failure> failures;
    std::optional<Worksheet> read =
        readWorksheetFile(directory, *file, Worksheet{}, [&](Failure f) { failures.push_back(f); });
    if (!read) say(shown(*file) + ": " + describeReadFailures(failures));
    return read;
}

// Runs the calculation of the main worksheet screen, as the main loop does
// before every selection; false (with a message) when one of its steps failed.
bool recalculateFor(HeadlessRun& run, const std::string& fileName) {
    run.failures.clear();
    recalculate(run.ctx);
    if (run.failures.empty()) return true;
    say(fileName +
        ": a figure could not be worked out (a number too large or a division by zero); it keeps "
        "the value saved in the file");
    return false;
}

std::string printerName(const Options& o) {
    if (o.printer) return *o.printer;
    const char* set = std::getenv("KAVORIN_PRINTER");
    if (set && *set) return std::string("KAVORIN_PRINTER=") + set;
    return "the default printer (/dev/lp0, else the CUPS default queue)";
}

int printWorksheet(const Options& o, const std::filesystem::path& directory) {
    HeadlessRun run(directory);
    if (o.printerType) run.ctx.settings.printerType = *o.printerType;
    std::string fileName;
    const std::optional<Worksheet> read = readNamedWorksheet(directory, o.names[0], &fileName);
    if (!read) return 1;
    run.ctx.worksheet = *read;
    bool clean = recalculateFor(run, fileName);

    const std::unique_ptr<PrinterPort> port =
        o.printer ? makePrinterPort(*o.printer, directory) : makePrinterPort(directory);
    run.ctx.printer = port.get();
    if (printerReady(run.ctx, 1) == 0) {
        say("printer not ready: " + printerName(o) + "; nothing was printed");
        return 1;
    }
    // The print menu's "all pages": one visit, the three pages in order.
    run.failures.clear();
    PrinterChannel channel(run.ctx);
    channel.open();
    printIncomePage(run.ctx, channel);
    printAssetPage(run.ctx, channel);
    printAffordabilityPage(run.ctx, channel);
    channel.close();
    if (!run.failures.empty()) {
        say("printing " + fileName + " to " + printerName(o) +
            " failed: " + std::to_string(run.failures.size()) +
            " step(s) did not reach the printer; what went out before stays out");
        clean = false;
    }
    return clean ? 0 : 1;
}

bool writeOut(const std::string& text) {
    return std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
}

int exportWorksheets(const Options& o, const std::filesystem::path& directory) {
    const bool csv = o.format && *o.format == "csv";
    HeadlessRun run(directory);
    int status = 0;
    bool written = !csv || writeOut(csvHeader());
    for (const std::string& name : o.names) {
        std::string fileName;
        const std::optional<Worksheet> read = readNamedWorksheet(directory, name, &fileName);
        if (!read) {
            status = 1;
            continue;
        }
        run.ctx.worksheet = *read;
        if (!recalculateFor(run, fileName)) status = 1;
        DerivedFigures derived{run.ctx.worksheet, std::nullopt, run.ctx.settings};
        const Worksheet& w = run.ctx.worksheet;
        derived.paymentInclTaxIns =
            checkedSingle(run.ctx, double(w.paymentFunds) + w.monthlyTaxes + w.monthlyInsurance);
        const Json j = worksheetJson(fileName, *read, derived);
        written = (csv ? writeOut(csvRow(j)) : writeOut(j.dump(2) + "\n")) && written;
    }
    if (std::fflush(stdout) != 0 || !written) {
        say("cannot write to standard output");
        return 1;
    }
    return status;
}

// The whole of a file, or of standard input for "-". Read with stdio, not
// iostreams: a program that includes <iostream> sets up the standard streams
// and their locale at every start, also the full-screen ones that never read
// JSON.
std::optional<std::string> readInput(const std::string& file) {
    if (file != "-" && std::filesystem::is_directory(file)) return std::nullopt;
    std::FILE* in = file == "-" ? stdin : std::fopen(file.c_str(), "rb");
    if (!in) return std::nullopt;
    std::string text;
    char buffer[65536];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) text.append(buffer, n);
    const bool failed = std::ferror(in) != 0;
    if (in != stdin) std::fclose(in);
    if (failed) return std::nullopt;
    return text;
}

int importWorksheet(const Options& o, const std::filesystem::path& directory) {
    const std::string& input = *o.importFile;
    const std::string source = input == "-" ? "standard input" : input;
    const std::optional<std::string> text = readInput(input);
    if (!text) {
        say(source + ": cannot be read");
        return 1;
    }
    std::string error;
    const std::optional<Worksheet> w = worksheetFromJson(*text, error);
    if (!w) {
        say(source + ": " + error + "; nothing was written");
        return 1;
    }
    const std::optional<std::string> file = worksheetFileName(*o.output, error);
    if (!file) {
        say(error);
        return 1;
    }
    // The same safe replace as the save: the old file stays whole on any failure.
    std::vector<Failure> failures;
    TextFile out(directory, [&](Failure f) { failures.push_back(f); });
    out.openForWriting(*file);
    for (const std::string& line : worksheetLines(*w)) out.writeLine(line);
    out.close();
    if (!failures.empty()) {
        say(shown(*file) + ": " + describeWriteFailures(failures));
        return 1;
    }
    return 0;
}

bool noColorRequested() {
    const char* value = std::getenv("NO_COLOR");
    return value && *value;
}

}  // namespace

FirstScreen ScreenStart::applyTo(Context& ctx) const {
    ctx.settings.noColor = noColor;
    if (!worksheet) return FirstScreen::StartupChoice;
    ctx.worksheet = *worksheet;
    return FirstScreen::MainScreen;
}

std::optional<int> runCommandLine(int argc, char** argv, ScreenStart& start) {
    start.noColor = noColorRequested();
    if (argc <= 1) return std::nullopt;
    Options o;
    try {
        o = parseOptions(argc, argv);
    } catch (const UsageError& e) {
        return usageError(e.message);
    }
    if (o.help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (o.version) {
        std::puts("kavorin " KAVORIN_VERSION);
        return 0;
    }
    const std::optional<std::filesystem::path> directory = currentDirectory();
    if (!directory) return 1;
    try {
        switch (o.mode) {
            case Mode::Screen:
                if (o.names.empty()) return std::nullopt;
                start.worksheet = readNamedWorksheet(*directory, o.names[0], nullptr);
                if (!start.worksheet) return 1;
                return std::nullopt;
            case Mode::Print:
                return printWorksheet(o, *directory);
            case Mode::Export:
                return exportWorksheets(o, *directory);
            case Mode::Import:
                return importWorksheet(o, *directory);
        }
    } catch (const std::exception& e) {
        say(e.what());
        return 1;
    }
    return 1;
}

}  // namespace kavorin
