#include "files/rescue.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <set>
#include <string_view>

#include "core/context.h"
#include "core/records.h"
#include "core/safe_replace.h"
#include "files/file_names.h"
#include "files/worksheet_file.h"

namespace kavorin {
namespace {

constexpr std::string_view kBaseName = "kavorin.save";
constexpr std::string_view kExtension = ".kvr";
// The numbers go on as far as the names are taken: a worksheet is never
// lost for want of a name.
constexpr int kMaxNumber = std::numeric_limits<int>::max();

// The name a user types to open the rescued worksheet: the file's name
// without ".kvr".
std::string typedName(int number) {
    std::string name(kBaseName);
    if (number > 0) name += "." + std::to_string(number);
    return name;
}

// The number of a rescue file's name, in any spelling (kavorin.save.kvr is
// 0, kavorin.save.7.kvr 7); none for any other name. The names are ASCII, and
// no other character is one of their letters in another case.
std::optional<int> rescueNumber(std::string_view name) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    auto startsWith = [&](std::string_view text, std::string_view head) {
        if (text.size() < head.size()) return false;
        for (std::size_t i = 0; i < head.size(); ++i)
            if (lower(text[i]) != head[i]) return false;
        return true;
    };
    if (!startsWith(name, kBaseName)) return std::nullopt;
    name.remove_prefix(kBaseName.size());
    if (name.size() < kExtension.size() ||
        !startsWith(name.substr(name.size() - kExtension.size()), kExtension))
        return std::nullopt;
    name.remove_suffix(kExtension.size());
    if (name.empty()) return 0;
    if (name.size() < 2 || name[0] != '.' || name[1] == '0') return std::nullopt;
    int number = 0;
    const auto [end, error] = std::from_chars(name.data() + 1, name.data() + name.size(), number);
    if (error != std::errc() || end != name.data() + name.size()) return std::nullopt;
    return number;
}

// The numbers whose names stand in directory, in one look at it, so that a
// directory holding thousands of them is not searched once for each.
std::set<int> takenNumbers(const std::filesystem::path& directory) {
    std::set<int> taken;
    DIR* dir = ::opendir(directory.c_str());
    if (!dir) return taken;
    while (const dirent* entry = ::readdir(dir))
        if (const std::optional<int> number = rescueNumber(entry->d_name)) taken.insert(*number);
    ::closedir(dir);
    return taken;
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
    const std::set<int> taken = takenNumbers(directory);
    for (int number = 0;; ++number) {
        outcome.path = directory / fileName(number);
        // A name taken in another spelling is taken too, also one that came
        // after the look at the directory.
        const bool free = !taken.contains(number) && !fileExists(directory, fileName(number));
        errno = 0;
        const SafeReplace::Placing placed =
            free ? file.placeNew(outcome.path) : SafeReplace::Placing::Taken;
        if (placed == SafeReplace::Placing::Failed) {
            outcome.reason = whyNot(directory, errno);
            return outcome;
        }
        if (placed == SafeReplace::Placing::Placed) {
            outcome.kind = RescueOutcome::Kind::Saved;
            outcome.openAs = typedName(number);
            return outcome;
        }
        if (number == kMaxNumber) break;
    }
    outcome.reason = "kavorin.save.kvr to " + fileName(kMaxNumber) + " are all taken";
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

// Where a worksheet was kept, told to whoever set KAVORIN_RESCUE_NOTE (the
// web gateway, which tells its officer): the rescue file's name in the
// program's directory and a line end, replacing the note whole. Only a
// rescue that is in place is told, and a note that cannot be written changes
// nothing of the rescue.
void tellRescueNote(const RescueOutcome& outcome) {
    if (outcome.kind != RescueOutcome::Kind::Saved) return;
    const char* note = std::getenv("KAVORIN_RESCUE_NOTE");
    if (!note || !*note) return;
    const int savedErrno = errno;
    SafeReplace file;
    if (file.begin(note) && file.write(outcome.path.filename().string() + "\n")) file.commit();
    errno = savedErrno;
}

RescueOutcome rescueAndTell(const std::filesystem::path& directory, const Worksheet& ws) {
    RescueOutcome outcome = rescueWorksheet(directory, ws);
    tellRescueNote(outcome);
    return outcome;
}

}  // namespace

EndReport rescueReport(const RescueOutcome& outcome, EndRequest request) {
    return reportOf(outcome, request == EndRequest::HangUp ? "the terminal was closed (SIGHUP)"
                                                           : "told to end (SIGTERM)");
}

EndReport keepOnQuit(const Context& ctx) {
    if (worksheetLines(ctx.worksheet) == worksheetLines(ctx.keptWorksheet)) return {};
    return reportOf(rescueAndTell(ctx.currentDirectory, ctx.worksheet),
                    "ended with Q before the worksheet was saved");
}

void installRescue(Context& ctx) {
    ctx.console.terminal().setEndRequestHandler([&ctx](EndRequest request) {
        return rescueReport(rescueAndTell(ctx.currentDirectory, ctx.worksheet), request);
    });
}

}  // namespace kavorin
