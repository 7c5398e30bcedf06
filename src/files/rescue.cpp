#include "files/rescue.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/context.h"
#include "core/records.h"
#include "core/safe_replace.h"
#include "files/file_names.h"
#include "files/worksheet_file.h"

namespace kavorin {
namespace {

constexpr std::string_view kBaseName = "kavorin.save";
constexpr std::string_view kExtension = ".kvr";
// kavorin.save.999.kvr is the last name tried: a directory that holds a
// thousand of them needs tidying more than another one.
constexpr int kMaxNumber = 999;

// The name a user types to open the rescued worksheet: the file's name
// without ".kvr".
std::string typedName(int number) {
    std::string name(kBaseName);
    if (number > 0) name += "." + std::to_string(number);
    return name;
}

// Why nothing could be written in directory, as far as can be told.
std::string whyNot(const std::filesystem::path& directory, int savedErrno) {
    struct stat st;
    if (::stat(directory.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return "the directory is no longer there";
    if ((st.st_mode & 0222) == 0 || ::access(directory.c_str(), W_OK) != 0)
        return "the directory is read-only";
    if (savedErrno != 0) return std::strerror(savedErrno);
    return "the file could not be written";
}

}  // namespace

RescueOutcome rescueWorksheet(const std::filesystem::path& directory, const Worksheet& ws) {
    RescueOutcome outcome;
    if (ws == Worksheet{}) return outcome;
    outcome.kind = RescueOutcome::Kind::Failed;
    auto fileName = [](int number) { return typedName(number) + std::string(kExtension); };
    outcome.path = directory / fileName(0);

    // The contents first, in a temporary file; then the first free name is
    // given to it without replacing anything, so that two programs ending
    // at the same moment make two files, each under its own name.
    SafeReplace file;
    errno = 0;
    bool written = file.beginNew(directory);
    for (const std::string& line : worksheetLines(ws))
        written = written && file.write(line + "\r\n");
    if (!written) {
        outcome.reason = whyNot(directory, errno);
        return outcome;
    }
    for (int number = 0; number <= kMaxNumber; ++number) {
        outcome.path = directory / fileName(number);
        // A name taken in another spelling is taken too.
        if (fileExists(directory, fileName(number))) continue;
        errno = 0;
        const SafeReplace::Placing placed = file.placeNew(outcome.path);
        if (placed == SafeReplace::Placing::Taken) continue;
        if (placed == SafeReplace::Placing::Failed) {
            outcome.reason = whyNot(directory, errno);
            return outcome;
        }
        outcome.kind = RescueOutcome::Kind::Saved;
        outcome.openAs = typedName(number);
        return outcome;
    }
    outcome.reason = "kavorin.save.kvr to kavorin.save.999.kvr are all taken";
    return outcome;
}

namespace {

EndReport reportOf(const RescueOutcome& outcome, const std::string& cause) {
    switch (outcome.kind) {
        case RescueOutcome::Kind::NothingToKeep:
            return {};
        case RescueOutcome::Kind::Saved:
            return {"kavorin: " + cause + "; the worksheet was saved as " + outcome.path.string() +
                        ": to go on with it, start kavorin in that directory and open " +
                        outcome.openAs + " (F, then O)",
                    false};
        case RescueOutcome::Kind::Failed:
            break;
    }
    return {"kavorin: " + cause + ", and the worksheet could not be saved as " +
                outcome.path.string() + " (" + outcome.reason +
                "): the figures entered since the last save are lost",
            true};
}

}  // namespace

EndReport rescueReport(const RescueOutcome& outcome, EndRequest request) {
    return reportOf(outcome, request == EndRequest::HangUp ? "the terminal was closed (SIGHUP)"
                                                           : "told to end (SIGTERM)");
}

EndReport keepOnQuit(const Context& ctx) {
    if (worksheetLines(ctx.worksheet) == worksheetLines(ctx.keptWorksheet)) return {};
    return reportOf(rescueWorksheet(ctx.currentDirectory, ctx.worksheet),
                    "ended with Q before the worksheet was saved");
}

void installRescue(Context& ctx) {
    ctx.console.terminal().setEndRequestHandler([&ctx](EndRequest request) {
        return rescueReport(rescueWorksheet(ctx.currentDirectory, ctx.worksheet), request);
    });
}

}  // namespace kavorin
