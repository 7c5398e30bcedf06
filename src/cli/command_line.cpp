#include "cli/command_line.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "cli/headless.h"
#include "cli/messages.h"
#include "cli/options.h"
#include "cli/texts.h"
#include "cli/worksheet_json.h"
#include "core/context.h"
#include "core/figures.h"
#include "files/file_names.h"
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
    "  --printer-type N     0 Epson, 1 IBM Proprinter or 2 LaserJet;\n"
    "                       default: the printer type of kavorin.ini\n"
    "  --export NAME...     every item and figure of each worksheet on standard output\n"
    "  --format json|csv    how --export writes them (default json)\n"
    "  --import FILE.json   a worksheet from a JSON object like --export writes\n"
    "                       (at most 1 MiB; - reads standard input)\n"
    "  --output NAME        the worksheet --import writes; an existing one is replaced\n"
    "  --help               show this help and exit\n"
    "  --version            show the version and exit\n"
    "\n"
    "A value may follow its option as the next word or after '=' (--print=NAME);\n"
    "an option may be shortened while it fits no other one.\n"
    "Environment: KAVORIN_PRINTER (the default printer), NO_COLOR (a monochrome\n"
    "screen). Exit status: 0 done, 1 failed, 2 wrong usage. See kavorin(1).\n";

constexpr const char* kExtension = ".kvr";

// A worksheet's JSON is under 10 kB; an import reads no more than this, so
// that a wrong file, a device or an endless pipe is refused at once.
constexpr std::size_t kImportLimit = std::size_t{1} << 20;

int usageError(const std::string& message) {
    say(message);
    std::fputs("Try 'kavorin --help' for more information.\n", stderr);
    return 2;
}

// What is not done when a step of the mode fails.
const char* notDone(Mode mode) {
    switch (mode) {
        case Mode::Screen:
            return "nothing was opened (kavorin without a NAME starts with a new worksheet)";
        case Mode::Print:
            return "nothing was printed";
        case Mode::Export:
            return "it is left out of the export";
        case Mode::Import:
            return "nothing was written";
    }
    return "";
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
        say("cannot work in the current directory: " + error.message() +
            "; change to a directory that exists and try again");
        return std::nullopt;
    }
    return directory;
}

// Reads the worksheet NAME stands for; a message and std::nullopt when it
// is not there or does not read cleanly.
std::optional<Worksheet> readNamedWorksheet(const std::filesystem::path& directory,
                                            const std::string& name, Mode mode,
                                            std::string* fileName) {
    std::string error;
    const std::optional<std::string> file = worksheetFileName(name, error);
    if (!file) {
        say(error + "; " + notDone(mode));
        return std::nullopt;
    }
    if (fileName) *fileName = shown(*file);
    const FoundFile found = findFile(directory, *file);
    std::vector<StepFailure> failures;
    std::optional<Worksheet> read =
        readWorksheetFile(found, Worksheet{}, collectFailures(failures));
    if (!read)
        say(shown(*file) + ": " +
            readProblem(found.path.value_or(directory), failures, kWorksheetFile) + "; " +
            notDone(mode));
    return read;
}

// Works out the figures of the main worksheet screen and keeps them in w, as
// the main loop does before every selection; a message when one of its
// steps failed (the figure then keeps the value the file holds).
Figures recalculateFor(Worksheet& w, const Settings& settings, const std::string& fileName) {
    Figures f = computeFigures(w, settings);
    storeFigures(w, f);
    if (f.failures.empty()) return f;
    const bool division = std::any_of(
        f.failures.begin(), f.failures.end(),
        [](const FigureFailure& failure) { return failure.failure == Failure::DivisionByZero; });
    say(fileName + ": a figure could not be worked out (" +
        (division ? "a division by zero" : "a number too large for the program") +
        "); it keeps the value saved in the file");
    return f;
}

std::string settingText(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.7g", static_cast<double>(value));
    return text;
}

// A kavorin.ini that is there but cannot be read is no reason to stop: the
// screen would go on too. What is used instead is said.
void warnAboutSettings(const SettingsRead& read) {
    const std::vector<StepFailure>& failures = read.failures;
    if (failures.empty() || failures.front().kind == Failure::FileNotFound) return;
    const Settings& s = read.settings;
    const bool nothingRead = failures.front().kind == Failure::Io;
    say("warning: " + read.file.filename().string() + ": " +
        readProblem(read.file, failures, kSettingsFile) + "; going on with " +
        (nothingRead ? "the default settings" : "what was read and the defaults for the rest") +
        ": printer type " + settingText(s.printerType) + ", ratio limits " +
        settingText(s.maxMortgageRatio) + " and " + settingText(s.maxTotalRatio));
}

// The printer as the user named it, with why it failed where the port can
// tell ("the default printer (/dev/lp0 is not there ...)").
std::string printerName(const Options& o, PrinterPort& port) {
    const std::string reason = port.notReadyReason();
    const std::string why = reason.empty() ? "" : " (" + reason + ")";
    if (o.printer) return *o.printer + why;
    const char* set = std::getenv("KAVORIN_PRINTER");
    if (set && *set) return std::string("KAVORIN_PRINTER=") + set + why;
    if (reason.empty()) return "the default printer (/dev/lp0, else the CUPS default queue)";
    return "the default printer" + why;
}

int printWorksheet(const Options& o, const std::filesystem::path& directory) {
    SettingsRead settings = readSettingsFrom(directory);
    if (o.printerType) settings.settings.printerType = *o.printerType;
    warnAboutSettings(settings);
    std::string fileName;
    const std::optional<Worksheet> read =
        readNamedWorksheet(directory, o.names[0], Mode::Print, &fileName);
    if (!read) return 1;
    HeadlessRun run(directory, settings.settings);
    run.ctx.worksheet = *read;
    bool clean = recalculateFor(run.ctx.worksheet, run.ctx.settings, fileName).failures.empty();

    const std::unique_ptr<PrinterPort> port =
        o.printer ? makePrinterPort(*o.printer, directory) : makePrinterPort(directory);
    run.ctx.printer = port.get();
    if (printerReady(run.ctx, 1) == 0) {
        say("printer not ready: " + printerName(o, *port) + "; nothing was printed");
        return 1;
    }
    // The print menu's "all pages": one visit, the three pages in order.
    run.failures.clear();
    PrinterChannel channel(run.ctx);
    channel.open();
    printAllPages(run.ctx, channel);
    channel.close();
    if (!run.failures.empty()) {
        say("printing " + fileName + " to " + printerName(o, *port) +
            " failed: " + std::to_string(run.failures.size()) +
            " step(s) did not reach the printer; what went out before stays out");
        clean = false;
    }
    return clean ? 0 : 1;
}

// Standard output, with the reason of its first failed write.
class Output {
  public:
    void write(std::string_view text) {
        if (error_ == 0 && std::fwrite(text.data(), 1, text.size(), stdout) != text.size())
            error_ = errno ? errno : EIO;
    }
    // True when everything reached its file; otherwise a message saying what
    // was not written.
    bool finish(const std::string& what) {
        if (error_ == 0 && std::fflush(stdout) != 0) error_ = errno ? errno : EIO;
        if (error_ == 0) return true;
        say("cannot write " + what + " to standard output: " + systemReason(error_));
        return false;
    }

  private:
    int error_ = 0;
};

int exportWorksheets(const Options& o, const std::filesystem::path& directory) {
    const bool csv = o.format && *o.format == "csv";
    const SettingsRead settings = readSettingsFrom(directory);
    warnAboutSettings(settings);
    int status = 0;
    Output out;
    if (csv) out.write(csvHeader());
    for (const std::string& name : o.names) {
        std::string fileName;
        const std::optional<Worksheet> read =
            readNamedWorksheet(directory, name, Mode::Export, &fileName);
        if (!read) {
            status = 1;
            continue;
        }
        Worksheet recalculated = *read;
        const Figures f = recalculateFor(recalculated, settings.settings, fileName);
        if (!f.failures.empty()) status = 1;
        const Json j = worksheetJson(fileName, *read, DerivedFigures{f, settings.settings});
        out.write(csv ? csvRow(j) : j.dump(2) + "\n");
    }
    if (!out.finish("the export")) return 1;
    return status;
}

// At most kImportLimit bytes of a file, or of standard input for "-";
// std::nullopt and the problem when it cannot be read or holds more.
std::optional<std::string> readInput(const std::string& file, std::string& problem) {
    const bool standardInput = file == "-";
    const int fd = standardInput ? 0 : ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        problem = "cannot be read: " + systemReason(errno);
        return std::nullopt;
    }
    std::string text;
    char buffer[65536];
    int error = 0;
    bool tooLarge = false;
    for (;;) {
        const std::size_t room = kImportLimit + 1 - text.size();
        const ssize_t n = ::read(fd, buffer, std::min(sizeof buffer, room));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) error = errno;
        if (n <= 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
        if (text.size() > kImportLimit) {
            tooLarge = true;
            break;
        }
    }
    if (!standardInput) ::close(fd);
    if (error != 0) {
        problem = "cannot be read: " + systemReason(error);
        return std::nullopt;
    }
    if (tooLarge) {
        problem = "holds more than 1 MiB, and a worksheet's JSON is under 10 kB";
        return std::nullopt;
    }
    return text;
}

int importWorksheet(const Options& o, const std::filesystem::path& directory) {
    const std::string& input = *o.importFile;
    const std::string source = input == "-" ? "standard input" : input;
    std::string error;
    const std::optional<std::string> text = readInput(input, error);
    if (!text) {
        say(source + ": " + error + "; nothing was written");
        return 1;
    }
    const std::optional<Worksheet> w = worksheetFromJson(*text, error);
    if (!w) {
        say(source + ": " + error + "; nothing was written");
        return 1;
    }
    const std::optional<std::string> file = worksheetFileName(*o.output, error);
    if (!file) {
        say(error + "; nothing was written");
        return 1;
    }
    // Written as the save writes it: the old file stays whole on any failure.
    const FoundFile found = findFile(directory, *file);
    std::vector<StepFailure> failures;
    if (!writeWorksheetFile(found, *w, collectFailures(failures))) {
        say(shown(*file) + ": " + writeProblem(found.path.value_or(directory), failures) +
            "; nothing was changed");
        return 1;
    }
    return 0;
}

// The help or the version, with a message when it could not be written.
int show(const char* text, const char* what) {
    Output out;
    out.write(text);
    return out.finish(what) ? 0 : 1;
}

// What was not finished when the memory ran out.
const char* unfinishedWork(const Options& o) {
    if (o.help || o.version) return "nothing was shown";
    switch (o.mode) {
        case Mode::Screen:
            return "the program did not start";
        case Mode::Print:
            return "the print was not finished";
        case Mode::Export:
            return "the export is incomplete";
        case Mode::Import:
            return "nothing was written";
    }
    return "";
}

std::optional<int> runModes(const Options& o, ScreenStart& start) {
    if (o.help) return show(kUsage, "the help");
    if (o.version) return show("kavorin " KAVORIN_VERSION "\n", "the version");
    const std::optional<std::filesystem::path> directory = currentDirectory();
    if (!directory) return 1;
    switch (o.mode) {
        case Mode::Screen:
            if (o.names.empty()) return std::nullopt;
            start.worksheet = readNamedWorksheet(*directory, o.names[0], Mode::Screen, nullptr);
            if (!start.worksheet) return 1;
            return std::nullopt;
        case Mode::Print:
            return printWorksheet(o, *directory);
        case Mode::Export:
            return exportWorksheets(o, *directory);
        case Mode::Import:
            return importWorksheet(o, *directory);
    }
    return 1;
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
    // Out of memory is a message and a failure, never an abort; the message
    // itself needs no memory.
    const char* unfinished = "the command line was not read";
    try {
        Options o;
        try {
            o = parseOptions(argc, argv);
        } catch (const UsageError& e) {
            return usageError(e.message);
        }
        unfinished = unfinishedWork(o);
        return runModes(o, start);
    } catch (const std::bad_alloc&) {
        std::fputs("kavorin: out of memory; ", stderr);
        std::fputs(unfinished, stderr);
        std::fputs("\n", stderr);
        return 1;
    } catch (const std::exception& e) {
        say(e.what());
        return 1;
    }
}

}  // namespace kavorin
